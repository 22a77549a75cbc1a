// Helpers shared by the tests: scratch folders, running the built programs,
// and small synthetic photographs.
#pragma once

#include <filesystem>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh folder under the system's temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }
  // Names of the files below the folder, relative to it, sorted.
  std::vector<std::string> files() const;

 private:
  fs::path path_;
};

struct ProgramRun {
  int status = -1;  // exit status; -1 when the process died by a signal
  int signal = 0;   // the signal that ended it, if any
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs `program` with `args` (argv[1]...) in `workDir`, standard output sent to
// `stdoutPath` when given. `argv0` replaces the program path as argv[0]; with
// `emptyArgv` the process gets no argument vector at all.
struct RunOptions {
  fs::path workDir;
  std::string stdoutPath;
  std::string stdinPath = "/dev/null";
  bool emptyArgv = false;
  std::vector<std::string> environment;  // "NAME=value" entries added for the run
  long fileSizeLimitBytes = -1;          // RLIMIT_FSIZE for the run, when not -1
  long memoryLimitBytes = -1;            // RLIMIT_AS for the run, when not -1
  bool stderrOnTerminal = false;         // standard error is a pseudo-terminal, read as the run goes
};
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// True in a cross build whose tests run the programs through an emulator.
bool runsUnderEmulator();

std::string readText(const fs::path& path);
void writeText(const fs::path& path, const std::string& text);

// A BGR photograph of one hue everywhere, full saturation and value.
cv::Mat solidHue(int rows, int cols, int hue);
// The BGR colour whose HSV hue is `hue` (full saturation and value).
cv::Scalar hueColour(int hue);

// Paths of the built programs and of the test photographs.
std::string boxLocatePath();
std::string circleLocatePath();
fs::path photoPath(const std::string& name);
fs::path expectedReportPath(const std::string& program, const std::string& photo);

// One image file format the programs read, as a copy of a photograph.
struct FormatVariant {
  std::string name;  // file name written, e.g. "photo.tiff"
  bool lossless;     // decodes to the very pixels of the 8-bit BGR photograph
};

// Writes `photo` (8-bit BGR) into `dir` once in every format that Debian's
// OpenCV reads for photographs: JPEG, PNG (colour, grey, with alpha, 16-bit),
// WebP (lossy and lossless), TIFF, BMP, PPM, PGM, PAM, PFM, Sun raster,
// Radiance HDR, JPEG 2000 and OpenEXR. Returns what was written; throws when a
// format cannot be written.
std::vector<FormatVariant> writeFormatVariants(const cv::Mat& photo, const fs::path& dir);
