// stage_bench [Google Benchmark flags] [--max-circle-mp=X] PHOTO...
//
// The stages of both programs, in-process, on each PHOTO:
//   imread        cv::imread(IMREAD_COLOR), as RunFrame::open calls it
//   hsv_split     the hue plane of the HSV conversion (RunFrame::usePhotograph)
//   findBlobBox   the blob box finder on the hue plane (no stage images)
//   findCircles   the circle search on the hue plane (no stage images)
//   box_locate    the whole run of box_locate in-process: open (imread + HSV
//                 split) and the pipeline, report printed to /dev/null
//   circle_locate the same for circle_locate
// The last two are the floor a whole-process run is compared to.
//
// findCircles and circle_locate are only registered for photos of at most X
// megapixels (default 100: every photo; without stage images the circle
// search mostly takes about as long as the blob box).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "blob_box.h"
#include "box_locate/pipeline.h"
#include "circle_locate/pipeline.h"
#include "circle_search.h"
#include "run_frame.h"

namespace {

// Standard output goes to /dev/null while a locator runs: the report's
// printing is part of the run, the terminal is not.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    close(devNull);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

const BlobDumpSuffixes kSuffixes{"-a.png", "-b.png", "-c.png", "-d.png"};

RunFrame frameOf(const cv::Mat& photo) {
  RunFrame frame("stage_bench");
  frame.usePhotograph(photo);
  return frame;
}

void registerPhoto(const std::string& path, double maxCircleMegapixels) {
  const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "stage_bench: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  const std::string name = std::filesystem::path(path).filename().string();
  const double megapixels = photo.total() / 1e6;
  const bool circles = megapixels <= maxCircleMegapixels;

  auto add = [&](const std::string& stage, auto fn) {
    benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark((stage + "/" + name).c_str(), fn);
    b->Unit(benchmark::kMillisecond)->UseRealTime();
  };

  add("imread", [path](benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cv::imread(path, cv::IMREAD_COLOR));
  });
  add("hsv_split", [photo](benchmark::State& state) {
    RunFrame frame("stage_bench");
    for (auto _ : state) {
      frame.usePhotograph(photo);
      benchmark::DoNotOptimize(frame.planes[0].data);
    }
  });
  add("findBlobBox", [photo](benchmark::State& state) {
    RunFrame frame = frameOf(photo);
    for (auto _ : state) benchmark::DoNotOptimize(findBlobBox(frame.planes[0], kSuffixes, frame));
  });
  if (circles) {
    add("findCircles", [photo](benchmark::State& state) {
      RunFrame frame = frameOf(photo);
      for (auto _ : state) benchmark::DoNotOptimize(findCircles(frame.planes[0], frame).has_value());
    });
  }
  auto whole = [path](Pipeline pipeline) {
    return [path, pipeline](benchmark::State& state) {
      std::string arg0 = "locate", arg1 = path;
      char* argv[] = {arg0.data(), arg1.data(), nullptr};
      QuietStdout quiet;
      for (auto _ : state) {
        RunFrame frame("locate");
        if (!frame.open(2, argv)) state.SkipWithError("cannot open the photo");
        benchmark::DoNotOptimize(pipeline(frame));
      }
    };
  };
  add("box_locate", whole(locateBox));
  if (circles) add("circle_locate", whole(locateCircle));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  double maxCircleMegapixels = 100.0;
  std::vector<std::string> photos;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--max-circle-mp=", 16) == 0) {
      maxCircleMegapixels = std::atof(argv[i] + 16);
    } else {
      photos.emplace_back(argv[i]);
    }
  }
  if (photos.empty()) {
    std::fprintf(stderr, "usage: stage_bench [benchmark flags] [--max-circle-mp=X] PHOTO...\n");
    return 2;
  }
  for (const std::string& p : photos) registerPhoto(p, maxCircleMegapixels);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
