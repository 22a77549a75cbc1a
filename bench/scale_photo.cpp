// scale_photo IN OUT MEGAPIXELS
//
// Writes IN resized to about MEGAPIXELS million pixels (aspect ratio kept,
// area interpolation when shrinking, cubic when growing) as OUT; the format
// follows OUT's extension (JPEG at quality 95). Prints the new size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: scale_photo IN OUT MEGAPIXELS\n");
    return 2;
  }
  const cv::Mat in = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (in.empty()) {
    std::fprintf(stderr, "scale_photo: cannot read %s\n", argv[1]);
    return 1;
  }
  const double target = std::atof(argv[3]) * 1e6;
  const double factor = std::sqrt(target / (static_cast<double>(in.cols) * in.rows));
  const cv::Size size(static_cast<int>(std::lround(in.cols * factor)),
                      static_cast<int>(std::lround(in.rows * factor)));
  cv::Mat out;
  cv::resize(in, out, size, 0, 0, factor < 1.0 ? cv::INTER_AREA : cv::INTER_CUBIC);
  if (!cv::imwrite(argv[2], out, {cv::IMWRITE_JPEG_QUALITY, 95})) {
    std::fprintf(stderr, "scale_photo: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%dx%d\n", out.cols, out.rows);
  return 0;
}
