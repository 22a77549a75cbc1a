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
  // Returns false after printing the usage line or "No image data ".
  bool open(int argc, char** argv);

  // Takes `photo` (8-bit BGR) as the run's photograph and splits its HSV
  // conversion into `planes`. `open` ends with it; so do callers that decode
  // the photograph themselves.
  void usePhotograph(const cv::Mat& photo);

  // Writes `img` as PNG under prefix + suffix while the debug switch is on.
  // A dump that cannot be written is skipped silently: the run goes on.
  void dump(const cv::Mat& img, const std::string& suffix);

  std::string programName;
  std::string imagePath;
  bool debug = false;
  std::string prefix;
  std::string fileName;  // name of the latest dump
  cv::Mat image;         // 8-bit BGR
  cv::Mat hsv;
  std::array<cv::Mat, 3> planes;  // hue, saturation, value
};

// Prints the eleven-line JSON box report on standard output.
void printBoxReport(const cv::RotatedRect& box);

// Prints the line that ends a run whose photograph holds no object.
void printNoObject();

// A program's pipeline: everything after the frame is open. Returns the exit
// status.
using Pipeline = int (*)(RunFrame& frame);

// Runs one step of a run (loading, a pipeline) and returns its exit status.
// The processing errors that a run survives, an error raised by OpenCV and
// memory exhaustion, end as one "error:" line on standard error and
// kExitError; anything else propagates.
int runGuarded(const std::function<int()>& step);

// One run of a program from its command line: opens the frame and runs the
// pipeline on it under runGuarded. A report that could not be written also
// ends as one "error:" line on standard error and kExitError.
int runLocator(const char* programName, Pipeline pipeline, int argc, char** argv);
