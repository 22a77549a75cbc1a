/*
 * Unit tests for the box labels and the annotation drawn on a photograph. They check that
 * formatBoxLabels prints centre, size and angle with two decimals and never cuts a long number
 * short. They also check where drawBoxAnnotation puts the green outline's corners, that the red
 * labels are drawn over the outline, and that boxes lying outside the image leave its size alone.
 */
#include "box_annotation.h"

#include <gtest/gtest.h>

namespace {

TEST(BoxAnnotation, LabelsShowTwoDecimals) {
  const BoxLabels labels =
      formatBoxLabels(cv::RotatedRect(cv::Point2f(320.5f, 240.25f), cv::Size2f(100, 50.5f), -45));
  EXPECT_EQ(labels.center, "center: (320.50, 240.25)");
  EXPECT_EQ(labels.size, "size: (100.00, 50.50)");
  EXPECT_EQ(labels.angle, "angle: (-45.00)");
  EXPECT_EQ(formatBoxLabels(cv::RotatedRect(cv::Point2f(5, 7.5f), cv::Size2f(1, 1), 0)).center,
            "center: (5.00, 7.50)");
}

// 3e38 written in full with two decimals runs to about 40 characters per coordinate, so the centre
// label passes 80 characters; a closing ')' at the end shows nothing was cut off.
TEST(BoxAnnotation, HugeValuesAreNotTruncated) {
  const BoxLabels labels = formatBoxLabels(cv::RotatedRect(cv::Point2f(3e38f, -3e38f), cv::Size2f(1, 1), 0));
  EXPECT_GT(labels.center.size(), 80u);
  EXPECT_EQ(labels.center.back(), ')');
}

// Centre 32.5 and side 40 put the corners at x 12.5 and 52.5 and at y 7.5 and 47.5. Rounding half
// to even turns these into 12, 52, 8 and 48, and the checks look one pixel outside those rows and
// columns.
TEST(BoxAnnotation, CornersRoundToNearestTiesToEven) {
  // An upright box whose top-left corner is (12.5, 7.5): drawn at pixel (12, 8).
  cv::Mat canvas(100, 100, CV_8UC3, cv::Scalar::all(0));
  drawBoxAnnotation(canvas, cv::RotatedRect(cv::Point2f(32.5f, 27.5f), cv::Size2f(40, 40), 0));
  const cv::Vec3b green(0, 255, 0);
  EXPECT_EQ(canvas.at<cv::Vec3b>(8, 12), green);
  EXPECT_EQ(canvas.at<cv::Vec3b>(8, 52), green);
  EXPECT_NE(canvas.at<cv::Vec3b>(7, 12), green);
  EXPECT_NE(canvas.at<cv::Vec3b>(8, 11), green);
  EXPECT_EQ(canvas.at<cv::Vec3b>(48, 30), green);  // bottom edge at 47.5 -> 48
}

TEST(BoxAnnotation, LabelsAreRedAndDrawnOverTheOutline) {
  cv::Mat canvas(100, 200, CV_8UC3, cv::Scalar::all(0));
  // Outline lines through the label area: rows 20 and columns 12..180.
  drawBoxAnnotation(canvas, cv::RotatedRect(cv::Point2f(100, 50), cv::Size2f(176, 60), 0));
  const cv::Mat labelArea = canvas(cv::Rect(10, 8, 150, 55));
  std::vector<cv::Mat> channels;
  cv::split(labelArea, channels);
  EXPECT_GT(cv::countNonZero(channels[2]), 100);  // red text
  // Row 20 (the box's top edge) is green except where text covers it.
  int redOnEdge = 0;
  for (int x = 12; x < 150; ++x) redOnEdge += canvas.at<cv::Vec3b>(20, x) == cv::Vec3b(0, 0, 255);
  EXPECT_GT(redOnEdge, 0);
}

// The box lies mostly outside a 40 x 30 canvas that is too short for three label lines; the test
// only checks that drawing runs and keeps the canvas size.
TEST(BoxAnnotation, ShortImageAndBoxOutsideAreClipped) {
  cv::Mat canvas(30, 40, CV_8UC3, cv::Scalar::all(0));
  drawBoxAnnotation(canvas, cv::RotatedRect(cv::Point2f(-50, 100), cv::Size2f(500, 20), 30));
  EXPECT_EQ(canvas.size(), cv::Size(40, 30));
}

}  // namespace
