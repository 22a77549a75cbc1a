// stage_thumbnail IN OUT MAX_SIDE [stretch]
//
// Shrinks one stage image for the gallery in docs/stages.md: the longer side
// becomes at most MAX_SIDE pixels, and the PNG is written with the strongest
// compression. With "stretch", grey levels are spread over 0..255 first, so
// that a distance image of small values becomes visible, and the largest
// level of the input is printed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4 || (argc == 5 && std::string(argv[4]) != "stretch") || argc > 5) {
    std::fprintf(stderr, "usage: %s IN OUT MAX_SIDE [stretch]\n", argc > 0 ? argv[0] : "stage_thumbnail");
    return 2;
  }
  const int maxSide = std::atoi(argv[3]);
  cv::Mat image = cv::imread(argv[1], cv::IMREAD_UNCHANGED);
  if (image.empty() || maxSide <= 0) {
    std::fprintf(stderr, "stage_thumbnail: cannot read %s\n", argv[1]);
    return 1;
  }
  if (argc == 5) {
    double largest = 0.0;
    cv::minMaxLoc(image.reshape(1), nullptr, &largest);
    std::printf("%g\n", largest);
    cv::normalize(image, image, 0, 255, cv::NORM_MINMAX, CV_8U);
  }

  const int longer = std::max(image.cols, image.rows);
  if (longer > maxSide) {
    const double scale = static_cast<double>(maxSide) / longer;
    // Area averaging keeps one-pixel lines visible as fainter lines instead
    // of dropping them, as nearest-neighbour sampling would.
    cv::resize(image, image, cv::Size(), scale, scale, cv::INTER_AREA);
  }
  if (!cv::imwrite(argv[2], image, std::vector<int>{cv::IMWRITE_PNG_COMPRESSION, 9})) {
    std::fprintf(stderr, "stage_thumbnail: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
