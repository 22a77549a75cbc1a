/*
 * Checks that printBoxReport writes a rotated box to standard output as eleven lines of JSON:
 * centre, size and angle, each number in printf's fixed form with six decimals. The output is
 * captured through Google Test and compared whole or searched line by line.
 */
#include "run_frame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Standard output is captured only for the duration of the call, so the returned string holds only
// the report.
std::string reportOf(const cv::RotatedRect& box) {
  testing::internal::CaptureStdout();
  printBoxReport(box);
  return testing::internal::GetCapturedStdout();
}

TEST(BoxReport, PrintsElevenLinesOfJson) {
  EXPECT_EQ(reportOf(cv::RotatedRect(cv::Point2f(412.5f, 233.25f), cv::Size2f(180.0f, 96.5f), -27.5f)),
            "{\n"
            "  \"center\": {\n"
            "    \"x\": 412.500000,\n"
            "    \"y\": 233.250000\n"
            "  },\n"
            "  \"size\": {\n"
            "    \"width\": 180.000000,\n"
            "    \"height\": 96.500000\n"
            "  },\n"
            "  \"angle\": -27.500000\n"
            "}\n");
}

// The value -0.0000004 rounds to six zero decimals but keeps its minus sign, just as printf keeps
// it.
TEST(BoxReport, ZeroAndTinyNegativeValuesKeepPrintfForm) {
  const std::string report =
      reportOf(cv::RotatedRect(cv::Point2f(0.0f, -0.0000004f), cv::Size2f(0.0f, 1e-7f), -1e-9f));
  EXPECT_NE(report.find("    \"x\": 0.000000,\n"), std::string::npos);
  EXPECT_NE(report.find("    \"y\": -0.000000\n"), std::string::npos);
  EXPECT_NE(report.find("    \"width\": 0.000000,\n"), std::string::npos);
  EXPECT_NE(report.find("    \"height\": 0.000000\n"), std::string::npos);
  EXPECT_NE(report.find("  \"angle\": -0.000000\n"), std::string::npos);
}

TEST(BoxReport, SinglePrecisionValuesAreWidenedNotRounded) {
  // 0.1f is 0.100000001490116...; a float printed through double keeps it.
  const std::string report = reportOf(cv::RotatedRect(cv::Point2f(1e6f + 0.1f, 0.1f), cv::Size2f(1, 1), 0));
  // Near 1e6 the float step is 2^-4 = 0.0625, so 1e6f + 0.1f is stored as 1000000.125 and printed
  // as that.
  EXPECT_NE(report.find("\"x\": 1000000.125000,"), std::string::npos) << report;
  EXPECT_NE(report.find("\"y\": 0.100000\n"), std::string::npos) << report;
}

}  // namespace
