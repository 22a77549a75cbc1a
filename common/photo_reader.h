// Reading the photograph: the file (or standard input) is read once,
// completely, checked, and decoded from those bytes.
#pragma once

#include <cstdint>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Photographs above this many pixels are refused before decoding unless
// OPENCV_IO_MAX_IMAGE_PIXELS says otherwise (see pixelLimit()).
constexpr std::uint64_t kDefaultPixelLimit = 67'108'864;  // 64 Mi pixels, e.g. 8192 x 8192

// Files above this many bytes are not read at all.
constexpr std::uint64_t kMaxPhotoFileBytes = std::uint64_t{1} << 30;

// The IMAGE argument that stands for standard input.
constexpr const char* kStandardInputPath = "-";

// The pixel limit in force: OPENCV_IO_MAX_IMAGE_PIXELS when set (read the
// way OpenCV reads it: digits, optionally followed by KB or MB), else
// kDefaultPixelLimit. Throws RunError when the variable cannot be read.
std::uint64_t pixelLimit();

// How reading the photograph ended.
struct PhotoReading {
  cv::Mat photo;        // 8-bit BGR; empty when the file is unreadable
  std::string problem;  // why it is unreadable, e.g. "no such file"
};

// Reads and decodes the photograph at `path` ("-": standard input).
// Unreadable files come back with a problem; a photograph above the pixel
// limit, a file above kMaxPhotoFileBytes and memory running out throw
// RunError.
PhotoReading readPhotograph(const std::string& path);

// Decodes the bytes of an image file. `name` is how messages call it;
// `regularFile` is the path of the regular file the bytes were read from, or
// empty when they came from a pipe or from memory. The bytes are taken by
// value: handed over (std::move), they are freed as soon as they are decoded.
PhotoReading decodePhotograph(std::vector<std::uint8_t> bytes, const std::string& name,
                              const std::string& regularFile = "");

// How a file is called in messages: "standard input" for "-", else its
// path with control characters shown as '?', so a message stays one line.
std::string displayName(const std::string& path);
