// Photographs and image files built in code, for the end-to-end tests and the
// fuzzer's seed corpus.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>

#include "support.h"

// Hues of the synthetic photographs: the field is inside the circle mask
// (hue 100 or less), the objects are what the blob box finder looks for.
constexpr int kFieldHue = 60;    // green
constexpr int kObjectHue = 120;  // blue

// A blue rectangle on a green field, 160 x 120: a blob box, no circle.
cv::Mat blockPhoto();
// One blue disc on a green field, 320 x 240: circle_locate's circle path.
cv::Mat discPhoto();
// Two blue discs on a green field, 400 x 200: circle_locate falls back to the blob box.
cv::Mat twoDiscsPhoto();

// Inputs that once made the fuzzer fail, kept for the tests to replay.
fs::path fuzzFindingsDir();

// The bytes of a PNG file whose header declares width x height 8-bit RGB
// pixels, followed by a few bytes of pixel data: a decoder reads the header
// and only then finds the data short.
std::string pngDeclaringSize(std::uint32_t width, std::uint32_t height);

// The bytes of a little-endian TIFF file of one bilevel 8 x 8 page whose
// header declares `compression` (TIFF's number for it) over one strip of
// arbitrary bytes: for what is refused by its header alone.
std::string bilevelTiff(std::uint16_t compression);

// The bytes of an 8-bit palette PNG of `photo` (8-bit BGR, at most 256
// colours), uncompressed: OpenCV itself writes no palette images.
std::string palettePng(const cv::Mat& photo);
