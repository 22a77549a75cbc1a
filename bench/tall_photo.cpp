// tall_photo OUT MEGAPIXELS CIRCLES [SEED]
//
// A busy upright photograph of about MEGAPIXELS million pixels with CIRCLES
// (2 to 4) flat orange discs (low hue) between one and two minimum centre
// distances (half the height) apart: 9:16 for two discs, one above the
// other, 3:4 for three (zigzag) and four (near the corners). Between them, a
// busy band of small shapes of random hue, low and high, whose candidate
// centres give circles near all of the discs: like a phone photograph, where
// the minimum distance comes close to the width and circles that far apart
// are rare. Written as OUT (JPEG at quality 95); prints the size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace {

// Shapes of the background: one per this many pixels of the photograph,
// their half axes up to this share of the width, all in the rows between
// these shares of the height (the rest is flat, like sky and a wall).
constexpr double kPixelsPerShape = 15000;
constexpr double kLargestShape = 0.04;
constexpr double kBusyFrom = 0.3;
constexpr double kBusyTo = 0.7;
constexpr double kDiscRadius = 0.07;  // of the height

struct Layout {
  double aspect;                     // width over height
  std::vector<cv::Point2d> centres;  // shares of the width and the height
};

// Pairwise between 0.5 and 1 height apart: one and two minimum distances.
Layout layoutFor(int circles) {
  switch (circles) {
    case 2:
      return {9.0 / 16, {{0.5, 0.2}, {0.5, 0.8}}};
    case 3:
      return {3.0 / 4, {{0.2, 0.15}, {0.8, 0.5}, {0.2, 0.85}}};
    default:
      return {3.0 / 4, {{0.12, 0.2}, {0.88, 0.2}, {0.12, 0.8}, {0.88, 0.8}}};
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int circles = argc >= 4 ? std::atoi(argv[3]) : 0;
  if ((argc != 4 && argc != 5) || circles < 2 || circles > 4) {
    std::fprintf(stderr, "usage: tall_photo OUT MEGAPIXELS CIRCLES(2-4) [SEED]\n");
    return 2;
  }
  const double pixels = std::atof(argv[2]) * 1e6;
  const Layout layout = layoutFor(circles);
  const int rows = static_cast<int>(std::lround(std::sqrt(pixels / layout.aspect)));
  const int cols = static_cast<int>(std::lround(rows * layout.aspect));
  cv::RNG rng(argc == 5 ? std::atoi(argv[4]) : 1);

  // Drawn in HSV, turned into BGR at the end.
  cv::Mat hsv(rows, cols, CV_8UC3, cv::Scalar(117, 200, 200));  // blue
  const int shapes = static_cast<int>(pixels / kPixelsPerShape);
  const int largest = std::max(3, static_cast<int>(cols * kLargestShape));
  for (int k = 0; k < shapes; ++k) {
    const cv::Point centre(rng.uniform(0, cols),
                           rng.uniform(static_cast<int>(rows * kBusyFrom), static_cast<int>(rows * kBusyTo)));
    const cv::Size axes(rng.uniform(2, largest), rng.uniform(2, largest));
    const cv::Scalar colour(rng.uniform(0, 180), rng.uniform(80, 256), rng.uniform(80, 256));
    cv::ellipse(hsv, centre, axes, rng.uniform(0.0, 180.0), 0, 360, colour, cv::FILLED, cv::LINE_AA);
  }
  for (const cv::Point2d& share : layout.centres) {
    const cv::Point centre(static_cast<int>(share.x * cols), static_cast<int>(share.y * rows));
    cv::circle(hsv, centre, static_cast<int>(kDiscRadius * rows), cv::Scalar(15, 220, 240), cv::FILLED,
               cv::LINE_AA);  // orange
  }
  cv::Mat photo;
  cv::cvtColor(hsv, photo, cv::COLOR_HSV2BGR);
  if (!cv::imwrite(argv[1], photo, {cv::IMWRITE_JPEG_QUALITY, 95})) {
    std::fprintf(stderr, "tall_photo: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%dx%d\n", cols, rows);
  return 0;
}
