/*
 * Builds synthetic photographs and the raw bytes of image files for tests. The photographs are
 * shapes drawn with OpenCV on a solid field. PNG files are assembled by hand from chunks, each
 * framed by its length and a CRC-32. Their pixel data is wrapped in a zlib stream of stored
 * deflate blocks checked by Adler-32. The TIFF is laid out byte by byte, little-endian.
 */
#include "fixtures.h"

#include <algorithm>
#include <array>
#include <map>
#include <opencv2/imgproc.hpp>
#include <stdexcept>
#include <vector>

namespace {

// Bitwise CRC-32: `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
// polynomial is XORed in only on odd values, without a branch.
std::uint32_t crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Both sums are kept mod 65521, with b in the high half; for the single byte 97, a = 98 and b =
// 98, giving 0x00620062.
std::uint32_t adler32(const std::string& bytes) {
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : bytes) {
    a = (a + c) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

std::string bigEndian(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// Keeps only the low 16 bits, low byte first, as stored-block lengths need.
std::string littleEndian16(std::uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

std::string pngChunk(const std::string& type, const std::string& data) {
  // The CRC covers type and data but not the length field.
  return bigEndian(static_cast<std::uint32_t>(data.size())) + type + data + bigEndian(crc32(type + data));
}

const std::string kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::string pngHeader(std::uint32_t width, std::uint32_t height, char colourType) {
  // IHDR data is 13 bytes: width, height, bit depth 8, the colour type, then compression, filter
  // and interlace all 0.
  return pngChunk("IHDR", bigEndian(width) + bigEndian(height) + std::string{8, colourType, 0, 0, 0});
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string zlibStored(const std::string& data) {
  std::string out("\x78\x01", 2);
  size_t at = 0;
  // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465. Each
  // block has a final-flag byte, LEN and its complement NLEN. The do-while still emits one empty
  // final block for empty data.
  do {
    const size_t length = std::min<size_t>(data.size() - at, 65535);
    const bool last = at + length == data.size();
    out += static_cast<char>(last ? 1 : 0);
    out += littleEndian16(static_cast<std::uint32_t>(length));
    out += littleEndian16(static_cast<std::uint32_t>(~length & 0xFFFFu));
    out += data.substr(at, length);
    at += length;
  } while (at < data.size());
  return out + bigEndian(adler32(data));
}

cv::Mat field(int rows, int cols) { return solidHue(rows, cols, kFieldHue); }

}  // namespace

cv::Mat blockPhoto() {
  cv::Mat photo = field(120, 160);
  cv::rectangle(photo, cv::Rect(40, 30, 70, 50), hueColour(kObjectHue), cv::FILLED);
  return photo;
}

cv::Mat discPhoto() {
  cv::Mat photo = field(240, 320);
  cv::circle(photo, cv::Point(170, 120), 50, hueColour(kObjectHue), cv::FILLED);
  return photo;
}

cv::Mat twoDiscsPhoto() {
  cv::Mat photo = field(200, 400);
  cv::circle(photo, cv::Point(90, 100), 40, hueColour(kObjectHue), cv::FILLED);
  cv::circle(photo, cv::Point(300, 100), 30, hueColour(kObjectHue), cv::FILLED);
  return photo;
}

fs::path fuzzFindingsDir() { return fs::path(LOCATE_TEST_DIR) / "fuzz-findings"; }

std::string pngDeclaringSize(std::uint32_t width, std::uint32_t height) {
  // Colour type 2 is RGB. For sizes like 100000 x 100000, 16 bytes end long before the rows do.
  return kPngSignature + pngHeader(width, height, 2) + pngChunk("IDAT", zlibStored(std::string(16, '\0'))) +
         pngChunk("IEND", "");
}

std::string bilevelTiff(std::uint16_t compression) {
  const auto le16 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  const auto le32 = [&](std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); };
  constexpr std::uint32_t kShort = 3, kLong = 4, kStripBytes = 8;
  const std::vector<std::array<std::uint32_t, 3>> entries = {
      {256, kShort, 8}, {257, kShort, 8}, {258, kShort, 1}, {259, kShort, compression}, {262, kShort, 0},
      {273, kLong, 0},  {277, kShort, 1}, {278, kShort, 8}, {279, kLong, kStripBytes}};
  // Header 8 + count 2 + 12 per entry + next-offset 4: with 9 entries that is 122, so the strip
  // starts right after the directory.
  const std::uint32_t stripOffset = 8 + 2 + static_cast<std::uint32_t>(entries.size()) * 12 + 4;
  std::string tiff = "II" + le16(42) + le32(8) + le16(static_cast<std::uint32_t>(entries.size()));
  for (const auto& [tag, type, value] : entries) {
    const std::uint32_t v = tag == 273 ? stripOffset : value;
    // A SHORT value fills the first two bytes of the four-byte value field, padded with zeros.
    tiff += le16(tag) + le16(type) + le32(1) + (type == kShort ? le16(v) + le16(0) : le32(v));
  }
  return tiff + le32(0) + std::string(kStripBytes, '\x55');
}

std::string palettePng(const cv::Mat& photo) {
  CV_Assert(photo.type() == CV_8UC3);
  // cv::Vec3b has no operator<, so a lexicographic comparator orders the keys. Each colour maps to
  // its palette index in order of first appearance.
  std::map<cv::Vec3b, char, bool (*)(const cv::Vec3b&, const cv::Vec3b&)> index(
      [](const cv::Vec3b& a, const cv::Vec3b& b) {
        return std::lexicographical_compare(a.val, a.val + 3, b.val, b.val + 3);
      });
  std::string palette;  // R, G, B per entry
  std::string rows;     // filter type 0, then one index per pixel
  for (int y = 0; y < photo.rows; ++y) {
    rows += '\0';
    for (int x = 0; x < photo.cols; ++x) {
      const cv::Vec3b bgr = photo.at<cv::Vec3b>(y, x);
      auto found = index.find(bgr);
      if (found == index.end()) {
        // Checking before inserting means a 257th distinct colour throws, so indexes stay within 0
        // to 255.
        if (index.size() == 256) throw std::invalid_argument("more than 256 colours");
        found = index.emplace(bgr, static_cast<char>(index.size())).first;
        // PLTE wants red, green, blue, the reverse of OpenCV's BGR.
        palette += {static_cast<char>(bgr[2]), static_cast<char>(bgr[1]), static_cast<char>(bgr[0])};
      }
      rows += found->second;
    }
  }
  // Colour type 3 marks a palette image.
  return kPngSignature + pngHeader(photo.cols, photo.rows, 3) + pngChunk("PLTE", palette) +
         pngChunk("IDAT", zlibStored(rows)) + pngChunk("IEND", "");
}
