#include "image_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "../box_locate/pipeline.h"
#include "../circle_locate/circle_search.h"
#include "../circle_locate/hough_gradient.h"
#include "../circle_locate/pipeline.h"
#include "photo_reader.h"
#include "run_frame.h"

namespace fs = std::filesystem;

namespace {

struct ProgramUnderTest {
  const char* name;
  Pipeline pipeline;
  std::vector<std::size_t> dumpsWithReport;  // one count per path to a report
  std::size_t dumpsWithNoObject;
};

const ProgramUnderTest kBoxLocate{"box_locate", locateBox, {6}, 5};
// The circle path writes four stage images, the blob box path nine.
const ProgramUnderTest kCircleLocate{"circle_locate", locateCircle, {4, 9}, 8};

struct CapturedRun {
  int status = -1;
  std::string out;
  std::size_t dumps{};
};

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points file descriptor 1 at `path` for the lifetime of the object, so that
// what the pipeline prints can be read back; the previous target comes back
// afterwards.
class StdoutToFile {
 public:
  explicit StdoutToFile(const fs::path& path) {
    std::fflush(stdout);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) throw std::runtime_error("cannot create " + path.string());
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(file, STDOUT_FILENO);
    ::close(file);
  }
  ~StdoutToFile() {
    std::fflush(stdout);
    if (saved_ >= 0) {
      ::dup2(saved_, STDOUT_FILENO);
      ::close(saved_);
    } else {
      ::close(STDOUT_FILENO);  // there was none before
    }
  }
  StdoutToFile(const StdoutToFile&) = delete;
  StdoutToFile& operator=(const StdoutToFile&) = delete;

 private:
  int saved_ = -1;
};

CapturedRun runPipeline(const ProgramUnderTest& program, const cv::Mat& photo, const fs::path& scratchDir,
                        bool withDumps) {
  const fs::path outPath = scratchDir / "stdout";
  CapturedRun run;
  {
    StdoutToFile capture(outPath);
    run.status = runGuarded([&] {
      RunFrame frame(program.name);
      frame.debug = withDumps;
      if (withDumps) frame.prefix = (scratchDir / "stage").string();
      frame.usePhotograph(photo.clone());  // the pipelines draw into their photograph
      return program.pipeline(frame);
    });
  }
  run.out = readFile(outPath);
  for (const fs::directory_entry& entry : fs::directory_iterator(scratchDir)) {
    if (entry.path() != outPath) ++run.dumps;
    fs::remove_all(entry.path());
  }
  return run;
}

// The first fault of one program's two runs, or "".
std::string checkRuns(const ProgramUnderTest& program, const CapturedRun& plain, const CapturedRun& dumped) {
  const std::string name = program.name;
  if (dumped.status != plain.status || dumped.out != plain.out) {
    return name + ": the dumps changed the outcome (status " + std::to_string(plain.status) + " -> " +
           std::to_string(dumped.status) + ")";
  }
  if (plain.dumps != 0) return name + ": stage images written with the dumps off";
  const auto dumpCountIs = [&](std::size_t expected) { return dumped.dumps == expected; };
  switch (plain.status) {
    case kExitReport:
      if (!isBoxReport(plain.out)) return name + ": malformed report: " + plain.out;
      if (std::none_of(program.dumpsWithReport.begin(), program.dumpsWithReport.end(), dumpCountIs)) {
        return name + ": " + std::to_string(dumped.dumps) + " stage images with a report";
      }
      return "";
    case kExitNoObject:
      if (plain.out != "No object found\n") return name + ": unexpected output: " + plain.out;
      if (!dumpCountIs(program.dumpsWithNoObject)) {
        return name + ": " + std::to_string(dumped.dumps) + " stage images with no object";
      }
      return "";
    case kExitError:
      if (!plain.out.empty()) return name + ": output on the error path: " + plain.out;
      return "";
    default:
      return name + ": exit status " + std::to_string(plain.status);
  }
}

// The circle search's own steps against cv::HoughCircles on the photograph's
// blurred low-hue mask: the same whole list, float for float, and the same
// decision without it. Both raise alike or not at all.
std::string checkCircleSearch(const cv::Mat& photo) {
  RunFrame frame("circle_locate");
  frame.usePhotograph(photo.clone());
  const cv::Mat blurred = blurredCircleMask(frame.planes[0], frame);
  const HoughSettings settings = circleSearchSettings(blurred.rows);
  const auto attempt = [](const auto& search) {
    try {
      return std::make_pair(search(), std::string());
    } catch (const cv::Exception& e) {
      return std::make_pair(decltype(search())(), e.err);
    }
  };
  const auto opencv = attempt([&] { return opencvHoughCircles(blurred, settings); });
  const auto ours = attempt([&] { return houghCircles(blurred, settings); });
  const auto single = attempt([&] { return singleHoughCircle(blurred, settings); });
  if (ours.second != opencv.second || single.second != opencv.second) {
    return "circle_locate: the circle search raised differently from cv::HoughCircles";
  }
  if (ours.first != opencv.first) return "circle_locate: the circle list differs from cv::HoughCircles'";
  if (single.first != onlyCircle(opencv.first)) {
    return "circle_locate: the early decision differs from cv::HoughCircles' list";
  }
  return "";
}

}  // namespace

cv::Mat fitToFuzzBound(const cv::Mat& photo) {
  const double scale = std::sqrt(static_cast<double>(kFuzzMaxPixels) / static_cast<double>(photo.total()));
  if (scale >= 1.0) return photo;
  cv::Mat smaller;
  cv::resize(photo, smaller, cv::Size(), scale, scale, cv::INTER_AREA);
  return smaller;
}

bool isBoxReport(const std::string& text) {
  static const std::regex kReport(
      "\\{\n"
      "  \"center\": \\{\n"
      "    \"x\": -?[0-9]+\\.[0-9]{6},\n"
      "    \"y\": -?[0-9]+\\.[0-9]{6}\n"
      "  \\},\n"
      "  \"size\": \\{\n"
      "    \"width\": -?[0-9]+\\.[0-9]{6},\n"
      "    \"height\": -?[0-9]+\\.[0-9]{6}\n"
      "  \\},\n"
      "  \"angle\": -?[0-9]+\\.[0-9]{6}\n"
      "\\}\n");
  return std::regex_match(text, kReport);
}

ImageCaseResult runImageCase(const std::uint8_t* bytes, std::size_t size, const fs::path& scratchDir) {
  ImageCaseResult result;
  // Through the programs' own reading function: the same checks (format,
  // declared size, data ending early) and the same decoding. An OpenCV error
  // or a photograph over the pixel limit ends that run on the error path.
  cv::Mat photo;
  const std::vector<std::uint8_t> file(bytes, bytes + size);
  const int decodeStatus = runGuarded([&] {
    photo = decodePhotograph(file, "fuzz input").photo;
    return kExitReport;
  });
  if (decodeStatus != kExitReport || photo.empty() || photo.total() > kFuzzMaxPixels) return result;

  result.ran = true;
  for (const ProgramUnderTest* program : {&kBoxLocate, &kCircleLocate}) {
    const CapturedRun plain = runPipeline(*program, photo, scratchDir, false);
    const CapturedRun dumped = runPipeline(*program, photo, scratchDir, true);
    PipelineOutcome& outcome = program == &kBoxLocate ? result.box : result.circle;
    outcome = {dumped.status, dumped.dumps};
    if (result.fault.empty()) result.fault = checkRuns(*program, plain, dumped);
  }
  if (result.fault.empty()) result.fault = checkCircleSearch(photo);
  return result;
}
