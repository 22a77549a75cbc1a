/*
 * Checks that huePlaneOf, working band by band, gives exactly plane 0 of a whole-image BGR-to-HSV
 * conversion for odd sizes, band widths, views and real photographs, and that
 * RunFrame::usePhotograph keeps only the hue plane, holding the photograph only in debug mode.
 */
#include "hue_plane.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>

#include "run_frame.h"
#include "support.h"

namespace {

// What the hue plane is: plane 0 of the whole photograph's HSV conversion.
cv::Mat plainHue(const cv::Mat& photo) {
  cv::Mat hsv;
  cv::cvtColor(photo, hsv, cv::COLOR_BGR2HSV, 0);
  cv::Mat planes[3];
  cv::split(hsv, planes);
  return planes[0];
}

cv::Mat noise(int rows, int cols, int seed) {
  cv::Mat photo(rows, cols, CV_8UC3);
  cv::RNG rng(static_cast<std::uint64_t>(seed));
  rng.fill(photo, cv::RNG::UNIFORM, 0, 256);
  return photo;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm needs both arrays to match in them; an
  // infinity norm of 0 means no pixel differs.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0.0;
}

TEST(HuePlane, BandsGiveTheHueOfTheWholeConversion) {
  struct Case {
    std::string name;
    cv::Mat photo;
    int bandPixels;
  };
  const cv::Mat big = noise(300, 200, 3);
  // Band sizes are in pixels: 200 * 7 is seven 200-pixel rows, which 300 rows do not divide, and
  // 101 * 4 is four rows of a view that is not continuous in memory.
  const Case cases[] = {
      {"one pixel", noise(1, 1, 1), kHueBandPixels},
      {"one row, one band", noise(1, 97, 2), kHueBandPixels},
      {"one column, a band a row", noise(97, 1, 4), 1},
      {"band narrower than a row", big, 150},
      {"bands that do not divide the rows", big, 200 * 7},
      {"band of the whole photograph", big, 300 * 200},
      {"photograph inside a larger image", big(cv::Rect(3, 5, 101, 77)), 101 * 4},
      {"every hue of the colour wheel",
       [] {
         cv::Mat wheel(180, 256, CV_8UC3);
         for (int h = 0; h < 180; ++h)
           for (int v = 0; v < 256; ++v) wheel.at<cv::Vec3b>(h, v) = cv::Vec3b(h, 255, v);
         cv::cvtColor(wheel, wheel, cv::COLOR_HSV2BGR);
         return wheel;
       }(),
       256 * 3},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same(huePlaneOf(c.photo, c.bandPixels), plainHue(c.photo))) << c.name;
  }
  for (const std::string name : {"fruits.jpg", "Garden-small.jpg", "basketball1.png", "smarties.png"}) {
    const cv::Mat photo = cv::imread(photoPath(name).string(), cv::IMREAD_COLOR);
    ASSERT_FALSE(photo.empty()) << name;
    EXPECT_TRUE(same(huePlaneOf(photo), plainHue(photo))) << name;
    EXPECT_TRUE(same(huePlaneOf(photo, photo.cols * 13), plainHue(photo))) << name;
  }
}

TEST(HuePlane, FrameKeepsThePhotographOnlyForStageImages) {
  const cv::Mat photo = noise(40, 30, 5);
  for (const bool debug : {false, true}) {
    RunFrame frame("test");
    frame.debug = debug;
    frame.usePhotograph(photo);
    EXPECT_TRUE(same(frame.planes[0], plainHue(photo))) << debug;
    EXPECT_TRUE(frame.hsv.empty() && frame.planes[1].empty() && frame.planes[2].empty()) << debug;
    EXPECT_EQ(frame.image.empty(), !debug);
    if (debug) {
      EXPECT_EQ(frame.image.data, photo.data);  // the same pixels, not a copy
    }
  }
}

}  // namespace
