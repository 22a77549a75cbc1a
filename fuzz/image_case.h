// One fuzz case: the bytes of a would-be image file, decoded and run through
// both pipelines the way the programs run them. Shared by the libFuzzer
// target and the tests that replay the inputs it found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <opencv2/core.hpp>
#include <string>

// Photographs above this many pixels (about 140 x 140) are not run. The
// circle search's time grows with the fourth power of the photograph's side:
// here a noisy photograph of this size takes up to 0.15 s per search, one of
// 256 x 256 already 0.9 s, which would leave the fuzzer mostly waiting.
constexpr std::size_t kFuzzMaxPixels = 20000;

// `photo` scaled down, keeping its shape, to at most kFuzzMaxPixels.
cv::Mat fitToFuzzBound(const cv::Mat& photo);

// How one program's pipeline ended on the photograph, with dumps on.
struct PipelineOutcome {
  int status = -1;      // the exit status the program would give
  std::size_t dumps{};  // stage images written
};

struct ImageCaseResult {
  bool ran = false;  // the bytes decoded to a photograph within kFuzzMaxPixels
  PipelineOutcome box;
  PipelineOutcome circle;
  // What went wrong that is neither an OpenCV error nor an empty result:
  // a status no program gives, a report that changed when the dumps were
  // switched on, or a circle search that differs from cv::HoughCircles.
  // Empty when all is well.
  std::string fault;
};

// True when `text` is exactly one eleven-line box report.
bool isBoxReport(const std::string& text);

// Reads `bytes` as the programs read an image file (decodePhotograph) and,
// when a photograph results, runs
// box_locate's and circle_locate's pipelines on it, each once without and
// once with dumps under `scratchDir`, an existing folder that the case leaves
// empty, and holds circle_locate's circle search to cv::HoughCircles' own
// list and decision. What the pipelines print is caught in a file there and compared, so
// nothing of it reaches standard output; their "error:" lines still go to
// standard error, as in the programs.
ImageCaseResult runImageCase(const std::uint8_t* bytes, std::size_t size,
                             const std::filesystem::path& scratchDir);
