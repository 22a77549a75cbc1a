// tile_photo IN OUT MEGAPIXELS [portrait]
//
// A busy photograph of about MEGAPIXELS million pixels: IN tiled in mirrored
// copies (so the tiles meet without seams) at its own scale until the tiles
// cover the size, cut to it, and with `portrait` transposed (a landscape
// photograph turned upright). MEGAPIXELS 0 keeps IN's own size. Unlike a
// photograph scaled up, it has as many edges a pixel as IN at any size.
// Written as OUT (JPEG at quality 95); prints the size.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: tile_photo IN OUT MEGAPIXELS [portrait]\n");
    return 2;
  }
  const cv::Mat in = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (in.empty()) {
    std::fprintf(stderr, "tile_photo: cannot read %s\n", argv[1]);
    return 1;
  }
  const bool portrait = argc == 5 && std::strcmp(argv[4], "portrait") == 0;
  // 0 megapixels: the photograph's own size (turned, with `portrait`).
  const double requested = std::atof(argv[3]) * 1e6;
  const double target = requested > 0 ? requested : static_cast<double>(in.cols) * in.rows;
  const double factor = std::sqrt(target / (static_cast<double>(in.cols) * in.rows));
  const cv::Size size(static_cast<int>(std::lround(in.cols * factor)),
                      static_cast<int>(std::lround(in.rows * factor)));
  const int across = (size.width + in.cols - 1) / in.cols;
  const int down = (size.height + in.rows - 1) / in.rows;
  cv::Mat tiled(down * in.rows, across * in.cols, in.type());
  for (int j = 0; j < down; ++j) {
    for (int i = 0; i < across; ++i) {
      cv::Mat tile = tiled(cv::Rect(i * in.cols, j * in.rows, in.cols, in.rows));
      const int flip = (i % 2 ? 1 : 0) + (j % 2 ? 2 : 0);  // 1 mirrors left-right, 2 upside down
      if (flip == 0) {
        in.copyTo(tile);
      } else {
        cv::flip(in, tile, flip == 1 ? 1 : flip == 2 ? 0 : -1);
      }
    }
  }
  cv::Mat out = tiled(cv::Rect(0, 0, size.width, size.height));
  if (portrait) cv::transpose(out, out);
  if (!cv::imwrite(argv[2], out, {cv::IMWRITE_JPEG_QUALITY, 95})) {
    std::fprintf(stderr, "tile_photo: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%dx%d\n", out.cols, out.rows);
  return 0;
}
