// synthetic_photo OUT MEGAPIXELS
//
// Writes a clean photograph of about MEGAPIXELS million pixels (4:3) as OUT,
// format by OUT's extension: a few flat coloured shapes on a high-hue
// (violet) background, among them one orange disc of low hue. It is the
// opposite of a busy photograph: few edges, few contours, a file of a few
// kilobytes, so that what a run holds per pixel shows without the cost of
// detail. Prints the size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// Colours in B, G, R, with their hue on OpenCV's 0-179 scale.
const cv::Scalar kBackground(200, 40, 150);  // violet, hue about 160
const cv::Scalar kOrange(0, 128, 255);       // hue 15: the one low-hue disc
const cv::Scalar kField(60, 170, 60);        // green, hue 60
const cv::Scalar kBlue(220, 90, 30);         // hue about 110, inside the green field
const cv::Scalar kYellow(40, 220, 230);      // hue about 30

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: synthetic_photo OUT MEGAPIXELS\n");
    return 2;
  }
  const double pixels = std::atof(argv[2]) * 1e6;
  const int rows = static_cast<int>(std::lround(std::sqrt(pixels * 3.0 / 4.0)));
  const int cols = static_cast<int>(std::lround(pixels / rows));
  cv::Mat photo(rows, cols, CV_8UC3, kBackground);

  // Shapes in fractions of the photograph, so that every size shows the same.
  const auto at = [&](double x, double y) { return cv::Point(cvRound(x * cols), cvRound(y * rows)); };
  cv::circle(photo, at(0.25, 0.35), cvRound(0.18 * rows), kOrange, cv::FILLED, cv::LINE_8);
  cv::rectangle(photo, at(0.55, 0.15), at(0.92, 0.60), kField, cv::FILLED, cv::LINE_8);
  cv::rectangle(photo, at(0.65, 0.25), at(0.82, 0.50), kBlue, cv::FILLED, cv::LINE_8);
  const cv::Point triangle[] = {at(0.10, 0.90), at(0.40, 0.65), at(0.50, 0.92)};
  cv::fillConvexPoly(photo, triangle, 3, kYellow, cv::LINE_8);

  if (!cv::imwrite(argv[1], photo)) {
    std::fprintf(stderr, "synthetic_photo: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%dx%d\n", cols, rows);
  return 0;
}
