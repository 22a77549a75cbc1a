// clean_photo OUT MEGAPIXELS [CIRCLES]
//
// A clean photograph of about MEGAPIXELS million pixels (4:3): a flat blue
// background (high hue), a violet rectangle and CIRCLES (default 1) flat
// orange discs (low hue) spread along the middle row, a sixth of the height
// in radius. Few edges, and with one disc exactly one circle: the case where
// the circle search needs every candidate centre. Written as OUT (the format
// follows its extension, JPEG at quality 95); prints the size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: clean_photo OUT MEGAPIXELS [CIRCLES]\n");
    return 2;
  }
  const double pixels = std::atof(argv[2]) * 1e6;
  const int circles = argc == 4 ? std::atoi(argv[3]) : 1;
  const int rows = static_cast<int>(std::lround(std::sqrt(pixels * 3 / 4)));
  const int cols = static_cast<int>(std::lround(rows * 4.0 / 3));
  cv::Mat photo(rows, cols, CV_8UC3, cv::Scalar(200, 60, 30));  // blue: hue about 117
  cv::rectangle(photo, cv::Rect(cols / 20, rows * 3 / 4, cols / 5, rows / 8), cv::Scalar(200, 40, 160),
                cv::FILLED);  // violet: hue about 150
  for (int k = 0; k < circles; ++k) {
    const cv::Point centre(cols * (k + 1) / (circles + 1), rows / 2);
    cv::circle(photo, centre, rows / 6, cv::Scalar(20, 120, 240), cv::FILLED, cv::LINE_AA);  // orange: hue 15
  }
  if (!cv::imwrite(argv[1], photo, {cv::IMWRITE_JPEG_QUALITY, 95})) {
    std::fprintf(stderr, "clean_photo: cannot write %s\n", argv[1]);
    return 1;
  }
  std::printf("%dx%d\n", cols, rows);
  return 0;
}
