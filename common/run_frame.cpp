#include "run_frame.h"

#include <cstdio>
#include <new>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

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

  image = cv::imread(imagePath, cv::IMREAD_COLOR);
  if (image.data == nullptr) {
    std::puts("No image data ");
    return false;
  }
  if (debug) prefix = argv[2];
  usePhotograph(image);
  return true;
}

void RunFrame::usePhotograph(const cv::Mat& photo) {
  image = photo;
  cv::cvtColor(image, hsv, cv::COLOR_BGR2HSV, 0);
  cv::split(hsv, planes.data());
}

void RunFrame::dump(const cv::Mat& img, const std::string& suffix) {
  if (!debug) return;
  fileName = prefix + suffix;
  // The result is ignored on purpose: a missing folder or a full disk costs
  // the stage image, never the report.
  cv::imwrite(fileName, img, std::vector<int>());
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

}  // namespace

int runGuarded(const std::function<int()>& step) {
  try {
    return step();
  } catch (const cv::Exception& e) {
    return fail(e.what());
  } catch (const std::bad_alloc&) {
    return fail("out of memory");
  }
}

int runLocator(const char* programName, Pipeline pipeline, int argc, char** argv) {
  const int status = runGuarded([&] {
    RunFrame frame(programName);
    return frame.open(argc, argv) ? pipeline(frame) : kExitUsage;
  });
  if (status == kExitError) return status;  // its one error line is out
  // Output is buffered: only a flush tells whether the report really reached
  // its destination (a full disk, a closed pipe).
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    return fail("cannot write to standard output");
  }
  return status;
}
