// format_variants PHOTO OUTDIR
//
// Writes PHOTO into OUTDIR once in every image format the programs read
// (see writeFormatVariants) and prints the names written, one a line. Used by
// scripts/check-identical to feed the same files to the release and system
// builds.
#include <cstdio>
#include <exception>
#include <opencv2/imgcodecs.hpp>

#include "support.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: format_variants PHOTO OUTDIR\n");
    return 2;
  }
  const cv::Mat photo = cv::imread(argv[1], cv::IMREAD_COLOR);
  if (photo.empty()) {
    std::fprintf(stderr, "format_variants: cannot read %s\n", argv[1]);
    return 1;
  }
  try {
    for (const FormatVariant& v : writeFormatVariants(photo, argv[2])) std::printf("%s\n", v.name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "format_variants: %s\n", e.what());
    return 1;
  }
  return 0;
}
