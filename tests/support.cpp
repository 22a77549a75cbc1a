/*
 * Test helpers. Scratch folders are made by mkdtemp and removed when the object is destroyed.
 * runProgram forks a child, points its standard streams at files or a pseudo-terminal, applies its
 * environment and resource limits, then execs the program, optionally through emulator words, and
 * collects the exit, signal and output. The remaining functions make solid hue colours and write
 * one photograph in each format variant.
 */
#include "support.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <sstream>
#include <stdexcept>

// mkdtemp overwrites the XXXXXX in place, so the pattern must be a writable string.
TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "locate-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

// The error_code overload keeps the destructor from throwing; a folder that cannot be removed is
// left behind.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(path_)) {
    if (entry.is_regular_file() || entry.is_symlink()) {
      names.push_back(entry.path().lexically_relative(path_).string());
    }
  }
  // Sorting makes the list independent of the order the directory iterator returns.
  std::sort(names.begin(), names.end());
  return names;
}

// Binary mode leaves the bytes unchanged; a file that cannot be opened yields an empty string.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// LOCATE_EMULATOR is a build definition; when it is empty the programs run natively.
bool runsUnderEmulator() { return !std::string(LOCATE_EMULATOR).empty(); }

namespace {

// Cross builds run the programs through an emulator: its command words, '|'
// between them (CMake's list separator ';' does not survive as a definition).
std::vector<std::string> emulatorCommand() {
  std::vector<std::string> words;
  std::istringstream list(LOCATE_EMULATOR);
  // For example, "emu|-x|/root" gives three words; an empty definition gives none.
  for (std::string word; std::getline(list, word, '|');) words.push_back(word);
  return words;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  TempDir capture;
  // A caller-given stdoutPath receives the output directly, and run.out is then left empty.
  const std::string outPath = options.stdoutPath.empty() ? (capture / "stdout").string() : options.stdoutPath;
  const std::string errPath = (capture / "stderr").string();

  // Emulator words come first, so the program path becomes the emulator's argument.
  std::vector<std::string> argvText = emulatorCommand();
  argvText.push_back(program);
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // With emptyArgv the vector holds only the null terminator, yet execvp still runs
  // argvText.front().
  if (!options.emptyArgv) {
    for (std::string& a : argvText) argv.push_back(a.data());
  }
  argv.push_back(nullptr);

  // A terminal for standard error: the parent holds both ends until the
  // child has its own, then reads until the child's end closes.
  int terminal = -1;
  int terminalSide = -1;
  if (options.stderrOnTerminal) {
    terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0) {
      throw std::runtime_error("no pseudo-terminal");
    }
    terminalSide = open(ptsname(terminal), O_RDWR | O_NOCTTY);
    if (terminalSide < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  }

  const pid_t pid = fork();
  // Any failure in setting up the child exits with 127, the same status as a failed exec.
  if (pid == 0) {
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err =
        terminalSide >= 0 ? terminalSide : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open(options.stdinPath.c_str(), O_RDONLY);
    if (out < 0 || err < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(127);
    for (const std::string& entry : options.environment) {
      const std::size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
    // Soft and hard limits are set equal; -1 leaves the limit unchanged.
    if (options.fileSizeLimitBytes >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.fileSizeLimitBytes),
                         static_cast<rlim_t>(options.fileSizeLimitBytes)};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(127);
    }
    if (options.memoryLimitBytes >= 0) {
      const rlimit limit{static_cast<rlim_t>(options.memoryLimitBytes),
                         static_cast<rlim_t>(options.memoryLimitBytes)};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(127);
    }
    execvp(argvText.front().c_str(), argv.data());
    _exit(127);
  }
  std::string onTerminal;
  if (terminal >= 0) {
    // The child has inherited the terminal side by now. Closing the parent's copy lets read end
    // once the child's copy closes.
    close(terminalSide);
    char buffer[4096];
    for (ssize_t got; (got = read(terminal, buffer, sizeof buffer)) > 0;) onTerminal.append(buffer, got);
    close(terminal);
  }
  int waitStatus = 0;
  // Draining the terminal before waiting lets the child write more than the terminal buffers
  // without blocking.
  waitpid(pid, &waitStatus, 0);

  ProgramRun run;
  // status stays -1 when a signal ended the process, and signal stays 0 on a normal exit.
  if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) run.signal = WTERMSIG(waitStatus);
  if (options.stdoutPath.empty()) run.out = readText(outPath);
  run.err = terminal >= 0 ? onTerminal : readText(errPath);
  return run;
}

// OpenCV's 8-bit hue is in half degrees from 0 to 179; hue 60 is 120 degrees and gives BGR (0,
// 255, 0).
cv::Scalar hueColour(int hue) {
  cv::Mat hsv(1, 1, CV_8UC3, cv::Scalar(hue, 255, 255));
  cv::Mat bgr;
  cv::cvtColor(hsv, bgr, cv::COLOR_HSV2BGR);
  const cv::Vec3b c = bgr.at<cv::Vec3b>(0, 0);
  return cv::Scalar(c[0], c[1], c[2]);
}

cv::Mat solidHue(int rows, int cols, int hue) { return cv::Mat(rows, cols, CV_8UC3, hueColour(hue)); }

std::string boxLocatePath() { return LOCATE_BOX_LOCATE; }
std::string circleLocatePath() { return LOCATE_CIRCLE_LOCATE; }
fs::path photoPath(const std::string& name) { return fs::path(LOCATE_TEST_DIR) / "photos" / name; }
fs::path expectedReportPath(const std::string& program, const std::string& photo) {
  // For example, photo "fruits.jpg" for program p maps to expected/p/fruits.txt.
  return fs::path(LOCATE_TEST_DIR) / "expected" / program / (fs::path(photo).stem().string() + ".txt");
}

std::vector<FormatVariant> writeFormatVariants(const cv::Mat& photo, const fs::path& dir) {
  cv::Mat grey, bgra, deep, linear;
  cv::cvtColor(photo, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(photo, bgra, cv::COLOR_BGR2BGRA);
  // A factor of 257 maps 255 to 65535, and 1/255 maps 255 to 1.0.
  photo.convertTo(deep, CV_16U, 257.0);
  photo.convertTo(linear, CV_32F, 1.0 / 255.0);

  std::vector<FormatVariant> written;
  auto write = [&](const char* name, bool lossless, const cv::Mat& image, const std::vector<int>& params) {
    const fs::path path = dir / name;
    if (!cv::imwrite(path.string(), image, params)) throw std::runtime_error("cannot write " + path.string());
    written.push_back(FormatVariant{name, lossless});
  };
  write("photo.jpg", false, photo, {cv::IMWRITE_JPEG_QUALITY, 90});
  write("photo.png", true, photo, {});
  // Grey and floating-point copies are marked lossy because they do not decode to the original BGR
  // pixels.
  write("photo-grey.png", false, grey, {});
  write("photo-alpha.png", true, bgra, {});
  write("photo-16bit.png", true, deep, {});
  write("photo.webp", false, photo, {cv::IMWRITE_WEBP_QUALITY, 90});
  // A WebP quality above 100 selects OpenCV's lossless encoder.
  write("photo-lossless.webp", true, photo, {cv::IMWRITE_WEBP_QUALITY, 101});
  write("photo.tiff", true, photo, {});
  write("photo.bmp", true, photo, {});
  write("photo.ppm", true, photo, {cv::IMWRITE_PXM_BINARY, 1});
  write("photo-ascii.ppm", true, photo, {cv::IMWRITE_PXM_BINARY, 0});
  write("photo.pgm", false, grey, {});
  write("photo.pam", true, photo, {});
  write("photo.pfm", false, linear, {});
  write("photo.ras", true, photo, {});
  write("photo.hdr", false, linear, {});
  write("photo.jp2", false, photo, {});
  write("photo.exr", false, linear, {});
  return written;
}
