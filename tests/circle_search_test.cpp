/*
 * Unit tests for the circle-search helpers. They cover the minimum centre distance taken from the
 * row count, the box reported for one circle, and the circle overlay drawn on a copy of the
 * photograph. They also run findCircles on a synthetic disc with dumps on and then off, and check
 * how the box outline rounds its corners.
 */
#include "circle_search.h"

#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "support.h"

namespace {

// The distance is rows / 2 rounded down: 481 gives 240.5, stored as 240, and a single row gives 0.
TEST(CircleSearch, MinimumCentreDistanceIsHalfTheRowsRoundedDown) {
  EXPECT_EQ(minCentreDistance(480), 240.0);
  EXPECT_EQ(minCentreDistance(481), 240.0);
  EXPECT_EQ(minCentreDistance(1), 0.0);
}

// The radius goes into both width and height without rounding, and the angle is 0.
TEST(CircleSearch, SingleCircleBoxCarriesTheRadiusUnrounded) {
  const cv::RotatedRect box = singleCircleBox(cv::Vec3f(120.4f, 80.6f, 30.2f));
  EXPECT_EQ(box.center, cv::Point2f(120.4f, 80.6f));
  EXPECT_EQ(box.size, cv::Size2f(30.2f, 30.2f));
  EXPECT_EQ(box.angle, 0.0f);
}

TEST(CircleSearch, OverlayRoundsMarksAndLeavesThePhotoAlone) {
  const cv::Mat photo(200, 300, CV_8UC3, cv::Scalar(50, 60, 70));
  const cv::Mat original = photo.clone();
  const cv::Mat overlay = drawCircleOverlay(photo, {cv::Vec3f(120.4f, 80.6f, 30.2f)});

  cv::Mat expected = photo.clone();
  // Centre (120.4, 80.6) rounds to (120, 81) and radius 30.2 to 30. A filled green dot of radius 3
  // goes under a red ring of thickness 3.
  cv::circle(expected, cv::Point(120, 81), 3, cv::Scalar(0, 255, 0), cv::FILLED);
  cv::circle(expected, cv::Point(120, 81), 30, cv::Scalar(0, 0, 255), 3);
  EXPECT_EQ(cv::norm(overlay, expected, cv::NORM_INF), 0.0);
  // The overlay is drawn on a copy; the photograph passed in stays unchanged.
  EXPECT_EQ(cv::norm(photo, original, cv::NORM_INF), 0.0);
}

TEST(CircleSearch, LaterMarksCoverEarlierOnes) {
  const cv::Mat photo(100, 100, CV_8UC3, cv::Scalar::all(0));
  // The second ring passes through the first circle's centre dot.
  const cv::Mat overlay = drawCircleOverlay(photo, {cv::Vec3f(50, 50, 10), cv::Vec3f(30, 50, 20)});
  // The second ring, centre 30 and radius 20, passes through x = 50, so it paints red over the
  // first circle's dot. The first ring, radius 10 around 50, reaches x = 40 and so leaves the
  // second centre green.
  EXPECT_EQ(overlay.at<cv::Vec3b>(50, 50), cv::Vec3b(0, 0, 255));
  EXPECT_EQ(overlay.at<cv::Vec3b>(50, 30), cv::Vec3b(0, 255, 0));
}

TEST(CircleSearch, EmptyListGivesAnUnmarkedCopy) {
  const cv::Mat photo(40, 40, CV_8UC3, cv::Scalar(1, 2, 3));
  const cv::Mat overlay = drawCircleOverlay(photo, {});
  EXPECT_EQ(cv::norm(overlay, photo, cv::NORM_INF), 0.0);
  // Even with nothing to draw, the overlay is a separate buffer and not the photograph's.
  EXPECT_NE(overlay.data, photo.data);
}

TEST(CircleSearch, FindsOneDiscAndDumpsThreeStages) {
  cv::Mat photo = solidHue(240, 320, 120);
  cv::circle(photo, cv::Point(150, 110), 40, hueColour(30), cv::FILLED);
  cv::Mat hsv;
  cv::cvtColor(photo, hsv, cv::COLOR_BGR2HSV);
  cv::Mat planes[3];
  cv::split(hsv, planes);

  TempDir dir;
  RunFrame frame("test");
  frame.image = photo;
  frame.debug = true;
  frame.prefix = (dir.path() / "c").string();
  const std::optional<cv::Vec3f> circle = findCircles(planes[0], frame);
  ASSERT_TRUE(circle);
  EXPECT_NEAR((*circle)[0], 150, 2);
  EXPECT_NEAR((*circle)[1], 110, 2);
  EXPECT_NEAR((*circle)[2], 40, 3);
  // With a three-character prefix, findCircles writes only its own three stages: threshold, blur
  // and overlay.
  EXPECT_EQ(dir.files(),
            (std::vector<std::string>{"c-02-threshold.png", "c-03-blurred.png", "c-04-circles.png"}));

  frame.debug = false;
  // Without stage images the outcome is decided by the search's own steps.
  const std::optional<cv::Vec3f> again = findCircles(planes[0], frame);
  ASSERT_TRUE(again);
  // Turning dumps off must give exactly the same circle.
  EXPECT_EQ(*again, *circle);
}

TEST(CircleSearch, BoxOutlineCornersRoundTiesToEven) {
  cv::Mat canvas(80, 80, CV_8UC3, cv::Scalar::all(0));
  drawBoxOutline(canvas, cv::RotatedRect(cv::Point2f(32.5f, 27.5f), cv::Size2f(40, 40), 0));
  cv::Mat expected(80, 80, CV_8UC3, cv::Scalar::all(0));
  // Corners at 12.5, 52.5, 7.5 and 47.5 round half to even to 12, 52, 8 and 48. The outline is
  // four red lines of thickness 3 joining them in order.
  const cv::Point corners[] = {{12, 48}, {12, 8}, {52, 8}, {52, 48}};
  for (int i = 0; i < 4; ++i) cv::line(expected, corners[i], corners[(i + 1) % 4], cv::Scalar(0, 0, 255), 3);
  EXPECT_EQ(cv::norm(canvas, expected, cv::NORM_INF), 0.0);
}

}  // namespace
