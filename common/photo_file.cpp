#include "photo_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t kNoPosition = std::numeric_limits<std::size_t>::max();

// Bounds-checked big- and little-endian reads over the file's bytes. Every
// read is preceded by has(); nothing reads past the end.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }
  bool has(std::uint64_t pos, std::uint64_t count) const { return pos <= size_ && count <= size_ - pos; }
  std::uint8_t at(std::size_t pos) const { return data_[pos]; }
  bool matches(std::size_t pos, const char* text) const {
    const std::size_t length = std::strlen(text);
    return has(pos, length) && std::memcmp(data_ + pos, text, length) == 0;
  }
  std::uint32_t be16(std::size_t pos) const { return (std::uint32_t{data_[pos]} << 8) | data_[pos + 1]; }
  std::uint32_t be32(std::size_t pos) const { return (be16(pos) << 16) | be16(pos + 2); }
  std::uint64_t be64(std::size_t pos) const { return (std::uint64_t{be32(pos)} << 32) | be32(pos + 4); }
  std::uint32_t le16(std::size_t pos) const { return data_[pos] | (std::uint32_t{data_[pos + 1]} << 8); }
  std::uint32_t le24(std::size_t pos) const { return le16(pos) | (std::uint32_t{data_[pos + 2]} << 16); }
  std::uint32_t le32(std::size_t pos) const { return le16(pos) | (le16(pos + 2) << 16); }
  std::uint64_t le64(std::size_t pos) const { return le32(pos) | (std::uint64_t{le32(pos + 4)} << 32); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// What is known of a file of `format` before its header is read.
PhotoFileFacts factsOf(PhotoFormat format) {
  PhotoFileFacts facts;
  facts.format = format;
  return facts;
}

PhotoFileFacts endsEarly(PhotoFileFacts facts) {
  facts.endsEarly = true;
  return facts;
}

bool isSpace(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// --- JPEG: segments up to the end-of-image marker ---------------------------

bool isStartOfFrame(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
}

// Past the entropy-coded data of a scan: the position of the next marker's
// 0xFF, or kNoPosition when the data ends first. Stuffed zero bytes and
// restart markers belong to the scan.
std::size_t skipScanData(const Bytes& b, std::size_t pos) {
  while (pos < b.size()) {
    const void* found = std::memchr(b.data() + pos, 0xFF, b.size() - pos);
    if (found == nullptr) return kNoPosition;
    pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - b.data());
    if (!b.has(pos, 2)) return kNoPosition;
    const std::uint8_t next = b.at(pos + 1);
    if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
      pos += 2;
    } else if (next == 0xFF) {
      pos += 1;  // fill byte before a marker
    } else {
      return pos;
    }
  }
  return kNoPosition;
}

PhotoFileFacts inspectJpeg(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kJpeg);
  std::size_t pos = 2;  // past the start-of-image marker
  for (;;) {
    if (!b.has(pos, 1)) return endsEarly(facts);
    if (b.at(pos) != 0xFF) {
      // Stray bytes between segments: the decoder skips them, so do we.
      const void* found = std::memchr(b.data() + pos, 0xFF, b.size() - pos);
      if (found == nullptr) return endsEarly(facts);
      pos = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - b.data());
    }
    while (b.has(pos, 1) && b.at(pos) == 0xFF) ++pos;
    if (!b.has(pos, 1)) return endsEarly(facts);
    const std::uint8_t code = b.at(pos++);
    if (code == 0xD9) return facts;                                                // end of image
    if (code == 0x00 || code == 0x01 || (code >= 0xD0 && code <= 0xD8)) continue;  // no length
    if (!b.has(pos, 2)) return endsEarly(facts);
    const std::size_t length = b.be16(pos);
    if (length < 2) return facts;  // malformed: the decoder's to judge
    if (isStartOfFrame(code) && !facts.declaredSize && b.has(pos, 7)) {
      facts.declaredSize = PixelSize{b.be16(pos + 5), b.be16(pos + 3)};
    }
    if (!b.has(pos, length)) return endsEarly(facts);
    pos += length;
    if (code == 0xDA) {  // start of scan: its coded data follows
      pos = skipScanData(b, pos);
      if (pos == kNoPosition) return endsEarly(facts);
    }
  }
}

// --- PNG: chunks up to IEND -------------------------------------------------

PhotoFileFacts inspectPng(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kPng);
  std::size_t pos = 8;  // past the signature
  for (;;) {
    if (!b.has(pos, 8)) return endsEarly(facts);
    const std::uint64_t length = b.be32(pos);
    if (length > 0x7FFFFFFFu) return facts;  // malformed
    if (b.matches(pos + 4, "IHDR") && b.has(pos + 8, 8)) {
      facts.declaredSize = PixelSize{b.be32(pos + 8), b.be32(pos + 12)};
    }
    if (!b.has(pos, 12 + length)) return endsEarly(facts);  // length, type, data, CRC
    if (b.matches(pos + 4, "IEND")) return facts;
    pos += 12 + length;
  }
}

// --- WebP: the RIFF container's own length ----------------------------------

PhotoFileFacts inspectWebp(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kWebp);
  if (b.matches(12, "VP8 ") && b.has(20, 10) && b.at(23) == 0x9D && b.at(24) == 0x01 && b.at(25) == 0x2A) {
    facts.declaredSize = PixelSize{b.le16(26) & 0x3FFFu, b.le16(28) & 0x3FFFu};
  } else if (b.matches(12, "VP8L") && b.has(20, 5) && b.at(20) == 0x2F) {
    const std::uint32_t bits = b.le32(21);
    facts.declaredSize = PixelSize{(bits & 0x3FFFu) + 1, ((bits >> 14) & 0x3FFFu) + 1};
  } else if (b.matches(12, "VP8X") && b.has(20, 10)) {
    facts.declaredSize = PixelSize{b.le24(24) + 1u, b.le24(27) + 1u};
  }
  const std::uint64_t riffEnd = std::uint64_t{b.le32(4)} + 8;
  if (riffEnd > b.size()) return endsEarly(facts);
  return facts;
}

// --- BMP: header, then rows of pixels ---------------------------------------

PhotoFileFacts inspectBmp(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kBmp);
  if (!b.has(0, 18)) return endsEarly(facts);
  const std::uint64_t pixelOffset = b.le32(10);
  const std::uint32_t headerSize = b.le32(14);
  std::uint64_t width = 0, height = 0, bitsPerPixel = 0, compression = 0, imageBytes = 0;
  if (headerSize == 12) {  // OS/2 core header
    if (!b.has(14, 12)) return endsEarly(facts);
    width = b.le16(18);
    height = b.le16(20);
    bitsPerPixel = b.le16(24);
  } else {
    if (!b.has(14, 24)) return endsEarly(facts);
    const auto signedWidth = static_cast<std::int32_t>(b.le32(18));
    const auto signedHeight = static_cast<std::int32_t>(b.le32(22));  // negative: top-down rows
    width = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(signedWidth)));
    height = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(signedHeight)));
    bitsPerPixel = b.le16(28);
    compression = b.le32(30);
    imageBytes = b.le32(34);
  }
  facts.declaredSize = PixelSize{width, height};
  constexpr std::uint64_t kRgb = 0, kBitFields = 3;
  std::uint64_t pixelBytes = imageBytes;  // run-length coded: the header says
  if (compression == kRgb || compression == kBitFields) {
    pixelBytes = (width * bitsPerPixel + 31) / 32 * 4 * height;
  }
  if (pixelOffset + pixelBytes > b.size()) return endsEarly(facts);
  return facts;
}

// --- Netpbm: PBM, PGM, PPM, PAM and PFM --------------------------------------

// Longer than any tuple type OpenCV knows: the rest of a longer PAM header
// value is skipped, not kept.
constexpr std::size_t kMaxPamValueBytes = 64;

// Skips white space and # comments; returns kNoPosition at the end of data.
std::size_t skipPnmSpace(const Bytes& b, std::size_t pos) {
  while (b.has(pos, 1)) {
    if (b.at(pos) == '#') {
      while (b.has(pos, 1) && b.at(pos) != '\n' && b.at(pos) != '\r') ++pos;
    } else if (isSpace(b.at(pos))) {
      ++pos;
    } else {
      return pos;
    }
  }
  return kNoPosition;
}

// Reads one header token (a number, or a word in PAM and PFM) at `pos`,
// leaving `pos` just past it. Empty when the data ends first.
std::optional<std::string> pnmToken(const Bytes& b, std::size_t& pos) {
  pos = skipPnmSpace(b, pos);
  if (pos == kNoPosition) return std::nullopt;
  std::string token;
  while (b.has(pos, 1) && !isSpace(b.at(pos)) && token.size() < 64) token += static_cast<char>(b.at(pos++));
  if (!b.has(pos, 1)) return std::nullopt;  // a header token runs into the end
  return token;
}

std::uint64_t pnmNumber(const std::string& token) {
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9' || value > (std::uint64_t{1} << 40)) return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// Plain (text) samples: all of them must be there, and the last one must be
// followed by white space, since a cut inside a number still reads as one.
PhotoFileFacts checkPlainPnmSamples(const Bytes& b, std::size_t pos, char kind, PhotoFileFacts facts) {
  const std::uint64_t channels = kind == '3' ? 3 : 1;
  const std::uint64_t wanted = facts.declaredSize->pixels() * channels;
  std::uint64_t samples = 0;
  bool inNumber = false;
  for (; pos < b.size() && samples < wanted; ++pos) {
    const std::uint8_t c = b.at(pos);
    if (c == '#' && !inNumber) {
      while (pos < b.size() && b.at(pos) != '\n') ++pos;
      continue;
    }
    const bool digit = c >= '0' && c <= '9';
    if (kind == '1' && digit) {
      ++samples;  // bitmap samples need no separator
    } else if (digit) {
      inNumber = true;
    } else if (inNumber) {
      inNumber = false;
      ++samples;
    }
  }
  if (samples < wanted) return endsEarly(facts);
  return facts;
}

PhotoFileFacts inspectPnm(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kPnm);
  const char kind = static_cast<char>(b.at(1));
  const bool bitmap = kind == '1' || kind == '4';
  std::size_t pos = 2;
  const auto width = pnmToken(b, pos);
  const auto height = width ? pnmToken(b, pos) : std::nullopt;
  if (!height) return endsEarly(facts);
  facts.declaredSize = PixelSize{pnmNumber(*width), pnmNumber(*height)};
  std::uint64_t maxValue = 1;
  if (!bitmap) {
    const auto maxText = pnmToken(b, pos);
    if (!maxText) return endsEarly(facts);
    maxValue = pnmNumber(*maxText);
  }
  if (kind >= '1' && kind <= '3') return checkPlainPnmSamples(b, pos, kind, facts);
  pos += 1;  // the single white space before the samples
  const std::uint64_t w = facts.declaredSize->width, h = facts.declaredSize->height;
  const std::uint64_t sampleBytes = maxValue > 255 ? 2 : 1;
  std::uint64_t dataBytes = 0;
  if (kind == '4') dataBytes = (w + 7) / 8 * h;
  if (kind == '5') dataBytes = w * h * sampleBytes;
  if (kind == '6') dataBytes = w * h * 3 * sampleBytes;
  if (!b.has(pos, dataBytes)) return endsEarly(facts);
  return facts;
}

// The rest of a PAM header line, such as a TUPLTYPE's value, without the
// white space around it, as OpenCV's decoder reads it. Leaves `pos` at the
// line's end.
std::string pamLineValue(const Bytes& b, std::size_t& pos) {
  const auto inLine = [&](std::size_t at) { return b.has(at, 1) && b.at(at) != '\n' && b.at(at) != '\r'; };
  while (inLine(pos) && isSpace(b.at(pos))) ++pos;
  std::string value;
  for (; inLine(pos); ++pos) {
    if (value.size() < kMaxPamValueBytes) value += static_cast<char>(b.at(pos));
  }
  while (!value.empty() && isSpace(static_cast<std::uint8_t>(value.back()))) value.pop_back();
  return value;
}

PhotoFileFacts inspectPam(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kPam);
  std::uint64_t width = 0, height = 0, depth = 0, maxValue = 0;
  std::size_t pos = 2;
  for (;;) {
    const auto key = pnmToken(b, pos);
    if (!key) return endsEarly(facts);
    if (*key == "ENDHDR") break;
    if (*key == "TUPLTYPE") {
      facts.pamTupleType = pamLineValue(b, pos);
      continue;
    }
    const auto value = pnmToken(b, pos);
    if (!value) return endsEarly(facts);
    if (*key == "WIDTH") width = pnmNumber(*value);
    if (*key == "HEIGHT") height = pnmNumber(*value);
    if (*key == "DEPTH") depth = pnmNumber(*value);
    if (*key == "MAXVAL") maxValue = pnmNumber(*value);
  }
  facts.declaredSize = PixelSize{width, height};
  pos += 1;  // the line feed that ends ENDHDR
  const std::uint64_t dataBytes = width * height * depth * (maxValue > 255 ? 2 : 1);
  if (!b.has(pos, dataBytes)) return endsEarly(facts);
  return facts;
}

PhotoFileFacts inspectPfm(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kPfm);
  const std::uint64_t channels = b.at(1) == 'F' ? 3 : 1;
  std::size_t pos = 2;
  const auto width = pnmToken(b, pos);
  const auto height = width ? pnmToken(b, pos) : std::nullopt;
  const auto scale = height ? pnmToken(b, pos) : std::nullopt;
  if (!scale) return endsEarly(facts);
  facts.declaredSize = PixelSize{pnmNumber(*width), pnmNumber(*height)};
  pos += 1;
  const std::uint64_t dataBytes = facts.declaredSize->pixels() * channels * 4;
  if (!b.has(pos, dataBytes)) return endsEarly(facts);
  return facts;
}

// --- Sun raster -------------------------------------------------------------

PhotoFileFacts inspectSunRaster(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kSunRaster);
  if (!b.has(0, 32)) return endsEarly(facts);
  const std::uint64_t width = b.be32(4), height = b.be32(8), depth = b.be32(12);
  const std::uint64_t codedBytes = b.be32(16), type = b.be32(20), mapBytes = b.be32(28);
  facts.declaredSize = PixelSize{width, height};
  constexpr std::uint64_t kRunLength = 2;
  const std::uint64_t dataBytes = type == kRunLength ? codedBytes : (width * depth + 15) / 16 * 2 * height;
  if (!b.has(32, mapBytes + dataBytes)) return endsEarly(facts);
  return facts;
}

// --- TIFF: the first page's strips or tiles ----------------------------------

// TIFF's compression number for ISO JBIG.
constexpr std::uint64_t kTiffJbig = 34661;

PhotoFileFacts inspectTiff(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kTiff);
  const bool little = b.at(0) == 'I';
  const auto u16 = [&](std::size_t pos) { return little ? b.le16(pos) : b.be16(pos); };
  const auto u32 = [&](std::size_t pos) { return little ? b.le32(pos) : b.be32(pos); };
  if (u16(2) != 42) return facts;  // BigTIFF: left to the decoder
  if (!b.has(4, 4)) return endsEarly(facts);
  const std::uint64_t directory = u32(4);
  if (!b.has(directory, 2)) return endsEarly(facts);
  const std::uint64_t entries = u16(directory);
  // The entries, then the offset of the next directory.
  if (!b.has(directory + 2, entries * 12 + 4)) return endsEarly(facts);

  struct Array {
    std::uint64_t count = 0, type = 0, pos = 0;
  };
  // Where the values of a tag lie: in the entry itself when they fit in four bytes.
  // Bytes per value of each TIFF field type, by its number (0: unknown).
  static constexpr std::uint64_t kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
  const auto arrayOf = [&](std::size_t entry) -> std::optional<Array> {
    const std::uint64_t type = u16(entry + 2), count = u32(entry + 4);
    const std::uint64_t valueBytes = type < std::size(kTypeBytes) ? kTypeBytes[type] : 0;
    if (valueBytes == 0) return std::nullopt;
    const std::uint64_t pos = count * valueBytes <= 4 ? entry + 8 : u32(entry + 8);
    if (!b.has(pos, count * valueBytes)) return Array{count, type, kNoPosition};
    return Array{count, type, pos};
  };
  const auto valueAt = [&](const Array& a, std::uint64_t i) {
    return a.type == 3 ? std::uint64_t{u16(a.pos + 2 * i)} : std::uint64_t{u32(a.pos + 4 * i)};
  };

  std::uint64_t width = 0, height = 0, compression = 0;
  std::optional<Array> offsets, byteCounts;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::size_t entry = directory + 2 + i * 12;
    const std::uint32_t tag = u16(entry);
    const auto values = arrayOf(entry);
    if (!values || values->count == 0) continue;
    if (values->pos == kNoPosition) return endsEarly(facts);  // values beyond the end
    if (values->type != 3 && values->type != 4) continue;
    if (tag == 256) width = valueAt(*values, 0);
    if (tag == 257) height = valueAt(*values, 0);
    if (tag == 259) compression = valueAt(*values, 0);
    if (tag == 273 || tag == 324) offsets = values;     // strip or tile offsets
    if (tag == 279 || tag == 325) byteCounts = values;  // their lengths
  }
  if (width > 0 && height > 0) facts.declaredSize = PixelSize{width, height};
  // Release builds link libtiff without JBIG-KIT (a GPL library), where
  // OpenCV would read such a page as blank without a word: refused in every
  // build alike. Only bilevel scans use it, never a photograph.
  if (compression == kTiffJbig) facts.unsupported = "JBIG compression";
  if (!offsets || !byteCounts) return facts;
  const std::uint64_t pieces = std::min(offsets->count, byteCounts->count);
  for (std::uint64_t i = 0; i < pieces; ++i) {
    if (!b.has(valueAt(*offsets, i), valueAt(*byteCounts, i))) return endsEarly(facts);
  }
  return facts;
}

// --- JPEG 2000: JP2 boxes around a codestream, or a bare codestream ----------

PhotoFileFacts inspectCodestream(const Bytes& b, std::size_t start, std::size_t end, PhotoFileFacts facts) {
  const Bytes cs(b.data() + start, end - start);
  if (!cs.has(0, 24) || cs.be16(0) != 0xFF4F || cs.be16(2) != 0xFF51) return endsEarly(facts);
  const std::uint64_t width = cs.be32(8) - std::min(cs.be32(8), cs.be32(16));
  const std::uint64_t height = cs.be32(12) - std::min(cs.be32(12), cs.be32(20));
  facts.declaredSize = PixelSize{width, height};
  std::size_t pos = 2;
  for (;;) {
    if (!cs.has(pos, 2)) return endsEarly(facts);
    const std::uint32_t marker = cs.be16(pos);
    if (marker == 0xFFD9) return facts;  // end of codestream
    if (!cs.has(pos, 4)) return endsEarly(facts);
    if (marker == 0xFF90) {  // start of tile-part: its length covers the whole tile-part
      if (!cs.has(pos, 10)) return endsEarly(facts);
      const std::uint64_t tilePartBytes = cs.be32(pos + 6);
      if (tilePartBytes == 0) {  // the last tile-part, up to the end marker
        const bool closed = cs.size() >= 2 && cs.be16(cs.size() - 2) == 0xFFD9;
        return closed ? facts : endsEarly(facts);
      }
      if (!cs.has(pos, tilePartBytes)) return endsEarly(facts);
      pos += tilePartBytes;
    } else {
      const std::uint64_t segmentBytes = 2 + cs.be16(pos + 2);
      if (!cs.has(pos, segmentBytes)) return endsEarly(facts);
      pos += segmentBytes;
    }
  }
}

PhotoFileFacts inspectJpeg2000(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kJpeg2000);
  if (b.at(0) == 0xFF) return inspectCodestream(b, 0, b.size(), facts);
  std::size_t pos = 0;
  while (b.has(pos, 8)) {
    std::uint64_t boxBytes = b.be32(pos);
    std::uint64_t headerBytes = 8;
    if (boxBytes == 1) {
      if (!b.has(pos, 16)) return endsEarly(facts);
      boxBytes = b.be64(pos + 8);
      headerBytes = 16;
    } else if (boxBytes == 0) {
      boxBytes = b.size() - pos;  // up to the end of the file
    }
    if (boxBytes < headerBytes) return facts;  // malformed
    if (!b.has(pos, boxBytes)) return endsEarly(facts);
    if (b.matches(pos + 4, "jp2c")) return inspectCodestream(b, pos + headerBytes, pos + boxBytes, facts);
    pos += boxBytes;
  }
  return endsEarly(facts);  // no codestream yet
}

// --- OpenEXR: header attributes, offset table, chunks ------------------------

PhotoFileFacts inspectExr(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kExr);
  if (!b.has(0, 8)) return endsEarly(facts);
  const std::uint32_t flags = b.le32(4);
  constexpr std::uint32_t kTiled = 0x200, kDeep = 0x800, kMultiPart = 0x1000;
  std::size_t pos = 8;
  std::optional<std::int64_t> xMin, yMin, xMax, yMax;
  int compression = -1;
  std::uint64_t tileWidth = 0, tileHeight = 0, tileMode = 0;
  const auto cString = [&](std::size_t& at) -> std::optional<std::string> {
    if (!b.has(at, 1)) return std::nullopt;
    const void* nul = std::memchr(b.data() + at, 0, b.size() - at);
    if (nul == nullptr) return std::nullopt;
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - b.data());
    std::string text(reinterpret_cast<const char*>(b.data() + at), end - at);
    at = end + 1;
    return text;
  };
  for (;;) {
    const auto name = cString(pos);
    if (!name) return endsEarly(facts);
    if (name->empty()) break;  // end of the header
    const auto type = cString(pos);
    if (!type || !b.has(pos, 4)) return endsEarly(facts);
    const std::uint64_t valueBytes = b.le32(pos);
    pos += 4;
    if (!b.has(pos, valueBytes)) return endsEarly(facts);
    if (*name == "dataWindow" && valueBytes >= 16) {
      xMin = static_cast<std::int32_t>(b.le32(pos));
      yMin = static_cast<std::int32_t>(b.le32(pos + 4));
      xMax = static_cast<std::int32_t>(b.le32(pos + 8));
      yMax = static_cast<std::int32_t>(b.le32(pos + 12));
    }
    if (*name == "compression" && valueBytes >= 1) compression = b.at(pos);
    if (*name == "tiles" && valueBytes >= 9) {
      tileWidth = b.le32(pos);
      tileHeight = b.le32(pos + 4);
      tileMode = b.at(pos + 8) & 0x0Fu;
    }
    pos += valueBytes;
  }
  if (!xMin || *xMax < *xMin || *yMax < *yMin) return facts;
  const std::uint64_t width = static_cast<std::uint64_t>(*xMax - *xMin + 1);
  const std::uint64_t height = static_cast<std::uint64_t>(*yMax - *yMin + 1);
  facts.declaredSize = PixelSize{width, height};
  if ((flags & (kDeep | kMultiPart)) != 0) return facts;

  std::uint64_t chunks = 0, chunkHeaderBytes = 8;  // scan lines: y, size
  if ((flags & kTiled) != 0) {
    if (tileMode != 0 || tileWidth == 0 || tileHeight == 0) return facts;  // mip levels: left to the decoder
    chunks = ((width + tileWidth - 1) / tileWidth) * ((height + tileHeight - 1) / tileHeight);
    chunkHeaderBytes = 20;  // tile x, y, level x, y, size
  } else {
    // Scan lines per chunk of each compression method, by its number.
    static constexpr int kLinesPerChunk[] = {1, 1, 1, 16, 32, 16, 32, 32, 32, 256};
    if (compression < 0 || compression > 9) return facts;
    const std::uint64_t lines = static_cast<std::uint64_t>(kLinesPerChunk[compression]);
    chunks = (height + lines - 1) / lines;
  }
  if (!b.has(pos, chunks * 8)) return endsEarly(facts);
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const std::uint64_t chunk = b.le64(pos + 8 * i);
    if (!b.has(chunk, chunkHeaderBytes)) return endsEarly(facts);
    const std::uint64_t dataBytes = b.le32(chunk + chunkHeaderBytes - 4);
    if (!b.has(chunk + chunkHeaderBytes, dataBytes)) return endsEarly(facts);
  }
  return facts;
}

// --- Radiance HDR: text header, resolution line, scan lines ------------------

PhotoFileFacts inspectHdr(const Bytes& b) {
  PhotoFileFacts facts = factsOf(PhotoFormat::kHdr);
  // The header ends with an empty line; the resolution line follows.
  std::size_t pos = 0;
  for (;;) {
    const void* lineFeed = std::memchr(b.data() + pos, '\n', b.size() - pos);
    if (lineFeed == nullptr) return endsEarly(facts);
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - b.data());
    const bool empty = end == pos;
    pos = end + 1;
    if (empty) break;
  }
  const void* lineFeed = std::memchr(b.data() + pos, '\n', b.size() - pos);
  if (lineFeed == nullptr) return endsEarly(facts);
  const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lineFeed) - b.data());
  const std::string resolution(reinterpret_cast<const char*>(b.data() + pos), end - pos);
  pos = end + 1;
  char firstAxis = 0, secondAxis = 0;
  unsigned long first = 0, second = 0;
  if (std::sscanf(resolution.c_str(), "%*c%c %lu %*c%c %lu", &firstAxis, &first, &secondAxis, &second) != 4) {
    return facts;
  }
  const std::uint64_t width = firstAxis == 'Y' ? second : first;
  const std::uint64_t height = firstAxis == 'Y' ? first : second;
  facts.declaredSize = PixelSize{width, height};

  constexpr std::uint64_t kMinRunLengthWidth = 8, kMaxRunLengthWidth = 0x7FFF;
  for (std::uint64_t line = 0; line < height; ++line) {
    const bool runLength = width >= kMinRunLengthWidth && width <= kMaxRunLengthWidth && b.has(pos, 4) &&
                           b.at(pos) == 2 && b.at(pos + 1) == 2 && (b.at(pos + 2) & 0x80) == 0;
    if (!runLength) {
      // Flat pixels from here to the end, four bytes each.
      if (!b.has(pos, (height - line) * width * 4)) return endsEarly(facts);
      return facts;
    }
    pos += 4;
    for (int component = 0; component < 4; ++component) {
      for (std::uint64_t filled = 0; filled < width;) {
        if (!b.has(pos, 1)) return endsEarly(facts);
        const std::uint64_t code = b.at(pos++);
        if (code > 128) {  // a run of one value
          if (!b.has(pos, 1)) return endsEarly(facts);
          pos += 1;
          filled += code - 128;
        } else {
          if (code == 0) return facts;  // malformed
          if (!b.has(pos, code)) return endsEarly(facts);
          pos += code;
          filled += code;
        }
      }
    }
  }
  return facts;
}

}  // namespace

PhotoFileFacts inspectPhotoFile(const std::uint8_t* data, std::size_t size) {
  const Bytes b(data, size);
  const auto netpbmSpace = [&](std::size_t pos) { return b.has(pos, 1) && isSpace(b.at(pos)); };
  // The signatures OpenCV's decoders recognise, in the same spirit: a file is
  // taken for the first format whose signature it starts with.
  if (b.has(0, 3) && b.at(0) == 0xFF && b.at(1) == 0xD8 && b.at(2) == 0xFF) return inspectJpeg(b);
  if (b.matches(0, "\x89PNG\r\n\x1a\n")) return inspectPng(b);
  if (b.matches(0, "RIFF") && b.matches(8, "WEBP")) return inspectWebp(b);
  if (b.matches(0, "BM") || b.matches(0, "BA")) return inspectBmp(b);
  if (b.has(0, 4) && ((b.matches(0, "II") && b.at(2) == 42 && b.at(3) == 0) ||
                      (b.matches(0, "MM") && b.at(2) == 0 && b.at(3) == 42) ||
                      (b.matches(0, "II") && b.at(2) == 43 && b.at(3) == 0) ||
                      (b.matches(0, "MM") && b.at(2) == 0 && b.at(3) == 43))) {
    return inspectTiff(b);
  }
  if (b.has(0, 2) && b.at(0) == 'P' && b.at(1) >= '1' && b.at(1) <= '6' && netpbmSpace(2))
    return inspectPnm(b);
  if (b.matches(0, "P7") && netpbmSpace(2)) return inspectPam(b);
  if ((b.matches(0, "PF") || b.matches(0, "Pf")) && netpbmSpace(2)) return inspectPfm(b);
  if (b.matches(0, "\x59\xA6\x6A\x95")) return inspectSunRaster(b);
  if (b.matches(0, "#?RGBE") || b.matches(0, "#?RADIANCE")) return inspectHdr(b);
  if (b.matches(0, "\x76\x2F\x31\x01")) return inspectExr(b);
  if (b.has(0, 12) && std::memcmp(data, "\0\0\0\x0CjP  \r\n\x87\n", 12) == 0) return inspectJpeg2000(b);
  if (b.has(0, 4) && b.be32(0) == 0xFF4FFF51u) return inspectJpeg2000(b);
  return PhotoFileFacts{};
}

bool decodesOnlyFromFile(PhotoFormat format) {
  return format == PhotoFormat::kExr || format == PhotoFormat::kHdr || format == PhotoFormat::kSunRaster ||
         format == PhotoFormat::kPfm;
}

std::string formatName(PhotoFormat format) {
  switch (format) {
    case PhotoFormat::kJpeg:
      return "JPEG";
    case PhotoFormat::kPng:
      return "PNG";
    case PhotoFormat::kWebp:
      return "WebP";
    case PhotoFormat::kTiff:
      return "TIFF";
    case PhotoFormat::kBmp:
      return "BMP";
    case PhotoFormat::kPnm:
      return "PNM";
    case PhotoFormat::kPam:
      return "PAM";
    case PhotoFormat::kPfm:
      return "PFM";
    case PhotoFormat::kSunRaster:
      return "Sun raster";
    case PhotoFormat::kHdr:
      return "Radiance HDR";
    case PhotoFormat::kExr:
      return "OpenEXR";
    case PhotoFormat::kJpeg2000:
      return "JPEG 2000";
    case PhotoFormat::kUnknown:
      break;
  }
  return "unknown";
}
