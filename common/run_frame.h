// The frame both locator programs share: command line, photograph and its HSV
// planes, the dump writer, the box report and the exit statuses.
#pragma once

#include <array>
#include <functional>
#include <opencv2/core.hpp>
#include <string>

// Exit statuses of both programs.
enum ExitStatus : int {
  kExitReport = 0,    // box report printed
  kExitNoObject = 1,  // "No object found"
  kExitError = 2,     // processing error, one "error:" line on stderr
  kExitUsage = 255,   // usage line or "No image data "
};

struct RunFrame {
  // The usage line names the program as invoked; `programName` stands in when
  // the process was started with an empty argument vector.
  explicit RunFrame(std::string programName) : programName(std::move(programName)) {}

  // Reads the command line, loads the photograph and splits its HSV conversion.
  // Returns false after printing the usage line, or "No image data " with one
  // line on standard error that says why.
  bool open(int argc, char** argv);

  // Takes `photo` (8-bit BGR) as the run's photograph: makes the hue plane of
  // its HSV conversion, `planes[0]`, and keeps the photograph in `image` only
  // while the debug switch is on (set `debug` first). `open` ends with it; so
  // do callers that decode the photograph themselves.
  void usePhotograph(const cv::Mat& photo);

  // Writes `img` as PNG under prefix + suffix while the debug switch is on.
  // The name only ever holds a complete image. A dump that cannot be written
  // costs only itself: one line on standard error, and the run goes on.
  void dump(const cv::Mat& img, const std::string& suffix);

  std::string programName;
  std::string imagePath;
  bool debug = false;
  std::string prefix;
  std::string fileName;  // name of the latest dump
  // Each image lives only as long as a later step reads it; a stage that
  // reads one for the last time releases it.
  cv::Mat image;                  // 8-bit BGR; empty without the debug switch
  cv::Mat hsv;                    // always empty: converted in bands
  std::array<cv::Mat, 3> planes;  // hue, saturation, value; only hue is made
};

// Prints the eleven-line JSON box report on standard output.
void printBoxReport(const cv::RotatedRect& box);

// Prints the line that ends a run whose photograph holds no object.
void printNoObject();

// A program's pipeline: everything after the frame is open. Returns the exit
// status.
using Pipeline = int (*)(RunFrame& frame);

// Runs one step of a run (loading, a pipeline) and returns its exit status.
// A processing error (RunError, an error raised by OpenCV, memory
// exhaustion, any other standard exception) ends as one "error:" line on
// standard error, naming `subject` (the photograph) when given, and
// kExitError.
int runGuarded(const std::function<int()>& step, const std::string& subject = "");

// What a program is, for its command line.
struct LocatorProgram {
  const char* name;         // e.g. "box_locate"
  const char* description;  // what it does, a few lines for --help
  const char* reports;      // what status 0 prints, one line for --help
  Pipeline pipeline;
};

// One run of a program from its command line: --help and --version, or
// opening the frame and running the pipeline on it under runGuarded. A report
// that could not be written also ends as one "error:" line on standard error
// and kExitError.
int runLocator(const LocatorProgram& program, int argc, char** argv);
