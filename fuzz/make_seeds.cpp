// image_fuzz_seeds OUTPUT_DIR
//
// Writes the seed corpus of image_fuzz: the tests' synthetic photographs in
// every format the fuzzer should start from and the tests' real photographs,
// all scaled down to the fuzzer's size bound.
#include <cstdio>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "fixtures.h"
#include "image_case.h"
#include "support.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_fuzz_seeds OUTPUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  bool ok = true;
  const auto write = [&](const std::string& name, const cv::Mat& image) {
    ok = cv::imwrite((out / name).string(), fitToFuzzBound(image)) && ok;
  };

  // Every path of both pipelines: the circle path, the blob box, no object
  // (empty contour list), and OpenCV's refusal of a one-row photograph.
  const std::vector<std::pair<std::string, cv::Mat>> photos{
      {"block", blockPhoto()},
      {"disc", discPhoto()},
      {"two-discs", twoDiscsPhoto()},
      {"no-object", solidHue(48, 64, kFieldHue)},
      {"all-object", solidHue(48, 64, kObjectHue)},
      {"one-pixel", solidHue(1, 1, kObjectHue)},
      {"one-row", solidHue(1, 64, kObjectHue)},
      {"one-column", solidHue(64, 1, kObjectHue)},
  };
  for (const auto& [name, photo] : photos) {
    for (const char* extension : {".png", ".jpg", ".bmp", ".tiff", ".webp", ".ppm"}) {
      write(name + extension, photo);
    }
  }

  const cv::Mat block = blockPhoto();
  cv::Mat grey, alpha, deep;
  cv::cvtColor(block, grey, cv::COLOR_BGR2GRAY);
  cv::cvtColor(block, alpha, cv::COLOR_BGR2BGRA);
  block.convertTo(deep, CV_16U, 257.0);
  write("block-grey.png", grey);
  write("block-alpha.png", alpha);
  write("block-16bit.png", deep);
  write("block-16bit.tiff", deep);
  write("block.jp2", block);  // OpenJPEG refuses to write the tiniest photographs
  writeText(out / "block-palette.png", palettePng(block));
  // PAM that declares its channels: the reading reorders them and drops
  // alpha. Half size, so that the uncompressed samples fit the input bound.
  cv::Mat halfBlock, halfAlpha, halfDeep;
  cv::resize(block, halfBlock, cv::Size(), 0.5, 0.5, cv::INTER_NEAREST);
  cv::cvtColor(halfBlock, halfAlpha, cv::COLOR_BGR2BGRA);
  halfBlock.convertTo(halfDeep, CV_16U, 257.0);
  for (const auto& [name, image, tupleType] :
       {std::tuple{"block-rgb.pam", halfBlock, cv::IMWRITE_PAM_FORMAT_RGB},
        std::tuple{"block-16bit-rgb.pam", halfDeep, cv::IMWRITE_PAM_FORMAT_RGB},
        std::tuple{"block-alpha.pam", halfAlpha, cv::IMWRITE_PAM_FORMAT_RGB_ALPHA}}) {
    ok = cv::imwrite((out / name).string(), image, {cv::IMWRITE_PAM_TUPLETYPE, tupleType}) && ok;
  }
  ok = cv::imwritemulti((out / "pages.tiff").string(),
                        std::vector<cv::Mat>{block, fitToFuzzBound(discPhoto())}) &&
       ok;

  for (const fs::directory_entry& entry : fs::directory_iterator(photoPath(""))) {
    const cv::Mat photo = cv::imread(entry.path().string(), cv::IMREAD_COLOR);
    if (!photo.empty()) write(entry.path().stem().string() + ".jpg", photo);
  }

  if (!ok) std::fprintf(stderr, "image_fuzz_seeds: some seeds could not be written\n");
  return ok ? 0 : 1;
}
