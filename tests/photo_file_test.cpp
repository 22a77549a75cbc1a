// The checks made on an image file's bytes before it is decoded: its format,
// the size its header declares, and whether its data ends early. Every format
// the programs read is written from a real photograph and cut at points from
// the signature to the last byte: no cut may decode to a photograph.
#include "photo_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "photo_reader.h"
#include "run_error.h"
#include "support.h"

namespace {

struct EncodedPhoto {
  std::string name;
  PhotoFormat format;
  std::vector<std::uint8_t> bytes;
};

// The photograph in every format and the variants whose structure differs:
// progressive JPEG, uncompressed TIFF, OpenEXR without and with PIZ
// compression, plain-text PPM.
std::vector<EncodedPhoto> encodedPhotos(const cv::Mat& photo) {
  TempDir dir;
  std::vector<EncodedPhoto> encoded;
  auto add = [&](const std::string& name, PhotoFormat format) {
    const std::string text = readText(dir / name);
    encoded.push_back({name, format, std::vector<std::uint8_t>(text.begin(), text.end())});
  };
  for (const FormatVariant& variant : writeFormatVariants(photo, dir.path())) {
    const std::string ext = fs::path(variant.name).extension().string();
    const PhotoFormat format = ext == ".jpg"    ? PhotoFormat::kJpeg
                               : ext == ".png"  ? PhotoFormat::kPng
                               : ext == ".webp" ? PhotoFormat::kWebp
                               : ext == ".tiff" ? PhotoFormat::kTiff
                               : ext == ".bmp"  ? PhotoFormat::kBmp
                               : ext == ".pam"  ? PhotoFormat::kPam
                               : ext == ".pfm"  ? PhotoFormat::kPfm
                               : ext == ".ras"  ? PhotoFormat::kSunRaster
                               : ext == ".hdr"  ? PhotoFormat::kHdr
                               : ext == ".exr"  ? PhotoFormat::kExr
                               : ext == ".jp2"  ? PhotoFormat::kJpeg2000
                                                : PhotoFormat::kPnm;
    add(variant.name, format);
  }
  cv::Mat linear;
  photo.convertTo(linear, CV_32F, 1.0 / 255.0);
  const std::vector<std::pair<std::string, std::vector<int>>> extras = {
      {"progressive.jpg", {cv::IMWRITE_JPEG_PROGRESSIVE, 1}},
      {"uncompressed.tiff", {cv::IMWRITE_TIFF_COMPRESSION, 1}},
      {"uncompressed.exr", {cv::IMWRITE_EXR_COMPRESSION, cv::IMWRITE_EXR_COMPRESSION_NO}},
      {"piz.exr", {cv::IMWRITE_EXR_COMPRESSION, cv::IMWRITE_EXR_COMPRESSION_PIZ}},
  };
  for (const auto& [name, params] : extras) {
    const bool exr = fs::path(name).extension() == ".exr";
    EXPECT_TRUE(cv::imwrite((dir / name).string(), exr ? linear : photo, params)) << name;
    add(name, exr                                    ? PhotoFormat::kExr
              : fs::path(name).extension() == ".jpg" ? PhotoFormat::kJpeg
                                                     : PhotoFormat::kTiff);
  }
  return encoded;
}

class PhotoFile : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    photo_ = new cv::Mat(cv::imread(photoPath("fruits.jpg").string(), cv::IMREAD_COLOR));
    photos_ = new std::vector<EncodedPhoto>(encodedPhotos(*photo_));
  }
  static void TearDownTestSuite() {
    delete photos_;
    delete photo_;
  }
  static cv::Mat* photo_;
  static std::vector<EncodedPhoto>* photos_;
};
cv::Mat* PhotoFile::photo_ = nullptr;
std::vector<EncodedPhoto>* PhotoFile::photos_ = nullptr;

TEST_F(PhotoFile, WholeFilesShowTheirFormatAndSize) {
  for (const EncodedPhoto& file : *photos_) {
    const PhotoFileFacts facts = inspectPhotoFile(file.bytes.data(), file.bytes.size());
    EXPECT_EQ(facts.format, file.format) << file.name;
    EXPECT_FALSE(facts.endsEarly) << file.name;
    ASSERT_TRUE(facts.declaredSize) << file.name;
    EXPECT_EQ(facts.declaredSize->width, static_cast<std::uint64_t>(photo_->cols)) << file.name;
    EXPECT_EQ(facts.declaredSize->height, static_cast<std::uint64_t>(photo_->rows)) << file.name;
    EXPECT_FALSE(decodePhotograph(file.bytes, file.name).photo.empty()) << file.name;
  }
}

TEST_F(PhotoFile, NoCutFileDecodes) {
  for (const EncodedPhoto& file : *photos_) {
    const std::size_t size = file.bytes.size();
    // From just past the signature to the last byte; a cut into the
    // signature itself is no known format at all.
    for (const std::size_t cut : {std::size_t{16}, std::size_t{100}, size / 10, size / 4, size / 2,
                                  size * 3 / 4, size * 9 / 10, size - 100, size - 8, size - 2, size - 1}) {
      const std::vector<std::uint8_t> head(file.bytes.begin(), file.bytes.begin() + static_cast<long>(cut));
      // A plain-text file that loses only white space at its end loses nothing.
      if (std::all_of(file.bytes.begin() + static_cast<long>(cut), file.bytes.end(),
                      [](std::uint8_t c) { return c == ' ' || c == '\n'; })) {
        continue;
      }
      const PhotoReading reading = decodePhotograph(head, file.name);
      EXPECT_TRUE(reading.photo.empty()) << file.name << " cut at " << cut << " of " << size;
      EXPECT_EQ(reading.problem, "data ends early") << file.name << " cut at " << cut << " of " << size;
    }
  }
}

TEST(PhotoFileSignature, UnknownBytesAreNoFormat) {
  for (const std::string text :
       {"", "x", "hello, world\n", "BM", "\xFF\xD8", "P9 1 1 255\n", "RIFF1234WAVE"}) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
    const PhotoFormat format = inspectPhotoFile(data, text.size()).format;
    // "BM" alone is a BMP whose header is cut; the rest are no image at all.
    EXPECT_EQ(format == PhotoFormat::kUnknown, text != "BM") << text;
  }
}

// A JBIG-compressed TIFF page is named as unsupported before decoding (the
// release build has no JBIG decoder); the same page uncompressed is read.
TEST(PhotoFileTiff, JbigCompressionIsNamedUnsupported) {
  for (const auto& [compression, unsupported] :
       std::vector<std::pair<std::uint16_t, std::string>>{{1, ""}, {34661, "JBIG compression"}}) {
    const std::string tiff = bilevelTiff(compression);
    const auto* data = reinterpret_cast<const std::uint8_t*>(tiff.data());
    const PhotoFileFacts facts = inspectPhotoFile(data, tiff.size());
    EXPECT_EQ(facts.format, PhotoFormat::kTiff);
    EXPECT_FALSE(facts.endsEarly);
    EXPECT_EQ(facts.unsupported, unsupported) << compression;
  }
  std::string plain = bilevelTiff(1);
  const cv::Mat decoded =
      cv::imdecode(cv::Mat(1, static_cast<int>(plain.size()), CV_8U, plain.data()), cv::IMREAD_COLOR);
  EXPECT_EQ(decoded.size(), cv::Size(8, 8));
}

// The TUPLTYPE, which tells a PAM's channel order, is read as OpenCV reads
// it: the rest of its line without the white space around it, the last one
// when there are several, empty when there is none.
TEST(PamTupleType, IsReadAsOpenCvReadsIt) {
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"TUPLTYPE RGB\n", "RGB"}, {"TUPLTYPE \t RGB_ALPHA \t\r\n", "RGB_ALPHA"},
      {"# TUPLTYPE RGB\n", ""},  {"TUPLTYPE GRAYSCALE\nTUPLTYPE GRAYSCALE_ALPHA\n", "GRAYSCALE_ALPHA"},
      {"TUPLTYPE\n", ""},        {"", ""},
  };
  for (const auto& [lines, tupleType] : headers) {
    const std::string pam = "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n" + lines + "ENDHDR\n\x80";
    const PhotoFileFacts facts =
        inspectPhotoFile(reinterpret_cast<const std::uint8_t*>(pam.data()), pam.size());
    EXPECT_EQ(facts.format, PhotoFormat::kPam) << lines;
    EXPECT_FALSE(facts.endsEarly) << lines;
    EXPECT_EQ(facts.pamTupleType, tupleType) << lines;
  }
}

// OpenCV 4.6's PFM reader leaves a grey file one channel under IMREAD_COLOR;
// the photograph is the grey in all three, as from a grey PNG.
TEST(GreyPfm, DecodesToItsGreyInThreeChannels) {
  cv::Mat grey(6, 8, CV_8UC1);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x) grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(30 * y + x);
  cv::Mat samples;
  grey.convertTo(samples, CV_32F);  // a scale of 1: the samples are the grey levels
  std::vector<std::uint8_t> pfm;
  ASSERT_TRUE(cv::imencode(".pfm", samples, pfm));
  ASSERT_EQ(inspectPhotoFile(pfm.data(), pfm.size()).format, PhotoFormat::kPfm);
  const cv::Mat photo = decodePhotograph(pfm, "grey.pfm").photo;
  ASSERT_EQ(photo.type(), CV_8UC3);
  cv::Mat expected;
  cv::cvtColor(grey, expected, cv::COLOR_GRAY2BGR);
  EXPECT_EQ(cv::norm(photo, expected, cv::NORM_INF), 0.0);
}

TEST(PixelLimit, RefusesADeclaredSizeBeforeDecoding) {
  // A JPEG header that declares 60000 x 60000 pixels and nothing else.
  const std::vector<std::uint8_t> header = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xEA, 0x60, 0xEA, 0x60,
                                            0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01};
  try {
    decodePhotograph(header, "huge.jpg");
    FAIL() << "a 3600-megapixel photograph was not refused";
  } catch (const RunError& e) {
    EXPECT_EQ(std::string(e.what()), "huge.jpg: image too large (3600000000 pixels; the limit is " +
                                         std::to_string(pixelLimit()) + ")");
  }
}

}  // namespace
