#include "run_frame.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "file_replace.h"
#include "hue_plane.h"
#include "opencv_settings.h"
#include "photo_reader.h"
#include "quiet_streams.h"
#include "run_error.h"

#ifndef LOCATE_VERSION
#define LOCATE_VERSION "unknown"
#endif

namespace {

// OpenCV's messages end in a line feed and may span lines; the user gets one.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "error: %s\n", oneLine(message).c_str());
  return kExitError;
}

void warn(const std::string& message) { std::fprintf(stderr, "warning: %s\n", oneLine(message).c_str()); }

}  // namespace

bool RunFrame::open(int argc, char** argv) {
  if (argc < 2) {
    // Started without an argument vector (Linux then passes "" as argv[0]).
    const bool named = argc > 0 && argv[0] != nullptr && argv[0][0] != '\0';
    const char* invokedAs = named ? argv[0] : programName.c_str();
    std::printf("usage: %s <Image_Path>\n", invokedAs);
    return false;
  }
  imagePath = argv[1];
  debug = argc >= 3;
  if (argc > 3) {
    std::string ignored;
    for (int k = 3; k < argc; ++k) ignored += std::string(ignored.empty() ? "" : " ") + "'" + argv[k] + "'";
    warn("ignoring the arguments after PREFIX: " + displayName(ignored));
  }

  const PhotoReading reading = readPhotograph(imagePath);
  if (reading.photo.empty()) {
    std::puts("No image data ");
    std::fprintf(stderr, "error: %s: %s\n", displayName(imagePath).c_str(), reading.problem.c_str());
    return false;
  }
  if (debug) prefix = argv[2];
  usePhotograph(reading.photo);
  return true;
}

void RunFrame::usePhotograph(const cv::Mat& photo) {
  // The pipelines read only the hue: the HSV image and its saturation and
  // value planes are never held whole (see huePlaneOf).
  hsv.release();
  planes = {huePlaneOf(photo), cv::Mat(), cv::Mat()};
  // Only the overlays of the stage images read the photograph again.
  image = debug ? photo : cv::Mat();
}

void RunFrame::dump(const cv::Mat& img, const std::string& suffix) {
  if (!debug) return;
  fileName = prefix + suffix;
  std::vector<uchar> png;
  try {
    const QuietStreams quiet;
    cv::imencode(".png", img, png, std::vector<int>());
  } catch (const cv::Exception& e) {
    warn("stage image " + displayName(fileName) + " not written: " + e.err);
    return;
  }
  // A stage image is a by-product: failing to write one never costs the report.
  const std::string problem = replaceFile(fileName, png);
  if (!problem.empty()) warn("stage image " + displayName(fileName) + " not written: " + problem);
}

void printBoxReport(const cv::RotatedRect& box) {
  std::puts("{");
  std::puts("  \"center\": {");
  std::printf("    \"x\": %f,\n", static_cast<double>(box.center.x));
  std::printf("    \"y\": %f\n", static_cast<double>(box.center.y));
  std::puts("  },");
  std::puts("  \"size\": {");
  std::printf("    \"width\": %f,\n", static_cast<double>(box.size.width));
  std::printf("    \"height\": %f\n", static_cast<double>(box.size.height));
  std::puts("  },");
  std::printf("  \"angle\": %f\n", static_cast<double>(box.angle));
  std::puts("}");
}

void printNoObject() { std::puts("No object found"); }

int runGuarded(const std::function<int()>& step, const std::string& subject) {
  const std::string about = subject.empty() ? "" : displayName(subject) + ": ";
  try {
    return step();
  } catch (const RunError& e) {
    return fail(e.what());
  } catch (const cv::Exception& e) {
    // OpenCV's own text (e.what()) carries its version banner and the
    // source file and line of its build; the description and the function
    // are what a user can act on.
    if (e.code == cv::Error::StsNoMem) return fail(about + "out of memory");
    return fail(about + "OpenCV could not process the image: " + e.err + " (in " + e.func + ")");
  } catch (const std::bad_alloc&) {
    return fail(about + "out of memory");
  } catch (const std::exception& e) {
    return fail(about + e.what());
  }
}

namespace {

void printHelp(const LocatorProgram& program) {
  const char* name = program.name;
  std::printf(
      "usage: %s IMAGE [PREFIX]\n"
      "       %s --help | --version\n"
      "\n"
      "%s\n"
      "\n"
      "  IMAGE   the photograph: JPEG, PNG, WebP, TIFF, BMP, PNM, Sun raster,\n"
      "          Radiance HDR, JPEG 2000 or OpenEXR; - reads standard input\n"
      "  PREFIX  also write every stage as PNG, named PREFIX followed by the\n"
      "          stage's suffix (\"\" writes them into the current folder)\n"
      "\n"
      "Exit status:\n"
      "  0    %s\n"
      "  1    \"No object found\" on standard output\n"
      "  2    processing error: one \"error:\" line on standard error\n"
      "  255  no IMAGE: the one line \"usage: %s <Image_Path>\" on standard\n"
      "       output; IMAGE unreadable: \"No image data \" and a line on standard error\n"
      "\n"
      "More in: man %s\n",
      name, name, program.description, program.reports, name, name);
}

}  // namespace

int runLocator(const LocatorProgram& program, int argc, char** argv) {
  // Only our own lines reach the terminal (see QuietStreams).
  const QuietStreams quiet;
  // A stage image that meets the file size limit fails like any other write
  // instead of killing the run.
  std::signal(SIGXFSZ, SIG_IGN);
  removeTemporaryFileOnSignals();

  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    printHelp(program);
    return std::fflush(stdout) == 0 ? kExitReport : fail("cannot write to standard output");
  }
  if (argc == 2 && std::string(argv[1]) == "--version") {
    std::printf("%s %s (OpenCV %s)\n", program.name, LOCATE_VERSION, cv::getVersionString().c_str());
    return std::fflush(stdout) == 0 ? kExitReport : fail("cannot write to standard output");
  }

  const std::string subject = argc >= 2 ? argv[1] : "";
  const int status = runGuarded(
      [&] {
        applyOpenCvSettings();
        RunFrame frame(program.name);
        return frame.open(argc, argv) ? program.pipeline(frame) : kExitUsage;
      },
      subject);
  if (status == kExitError) return status;  // its one error line is out
  // Output is buffered: only a flush tells whether the report really reached
  // its destination (a full disk, a closed pipe).
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return fail("cannot write to standard output");
  }
  return status;
}
