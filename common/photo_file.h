// What the bytes of an image file say about themselves before any decoding:
// which format they are, how large a photograph they declare, and whether
// they stop before the format's own structure ends (a file still being
// written, a cut download).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

enum class PhotoFormat {
  kUnknown,
  kJpeg,
  kPng,
  kWebp,
  kTiff,
  kBmp,
  kPnm,  // P1 to P6
  kPam,  // P7
  kPfm,
  kSunRaster,
  kHdr,  // Radiance
  kExr,  // OpenEXR
  kJpeg2000,
};

struct PixelSize {
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t pixels() const { return width * height; }
};

struct PhotoFileFacts {
  PhotoFormat format = PhotoFormat::kUnknown;
  // The width and height the header declares, when it could be read.
  std::optional<PixelSize> declaredSize;
  // The data stops before the format's structure says it ends.
  bool endsEarly = false;
  // What the file uses that the programs do not decode, in words ("JBIG
  // compression"); empty when nothing.
  std::string unsupported;
  // PAM only: the TUPLTYPE its header declares ("RGB", "RGB_ALPHA", ...), as
  // OpenCV reads it; empty when there is none. It tells the channel order.
  std::string pamTupleType;
};

// Inspects the first `size` bytes of an image file. Never reads beyond them.
PhotoFileFacts inspectPhotoFile(const std::uint8_t* data, std::size_t size);

// OpenCV decodes these formats only from a file, never from memory.
bool decodesOnlyFromFile(PhotoFormat format);

// The format's usual name, for messages and tests ("JPEG", "PNG", ...).
std::string formatName(PhotoFormat format);
