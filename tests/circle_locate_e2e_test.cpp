// circle_locate run as users run it: a process, its output, its status, its files.
#include <gtest/gtest.h>

#include <algorithm>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

ProgramRun circleLocate(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return runProgram(circleLocatePath(), args, options);
}

// Builds the file names a prefix should produce, one per suffix, in the order the suffixes are
// given.
std::vector<std::string> names(const std::string& prefix, const std::vector<std::string>& suffixes) {
  std::vector<std::string> result;
  for (const std::string& s : suffixes) result.push_back(prefix + s);
  return result;
}

// Dumps from the circle search alone. Each suffix starts with "-", so the prefix "out/run" yields
// "out/run-01-hue.png".
const std::vector<std::string> kCircleDumps{"-01-hue.png", "-02-threshold.png", "-03-blurred.png",
                                            "-04-circles.png"};
// When the circle search does not settle on one circle, the blob-box stages 05 to 09 are written
// as well.
const std::vector<std::string> kAllDumps{"-01-hue.png",       "-02-threshold.png", "-03-blurred.png",
                                         "-04-circles.png",   "-05-threshold.png", "-06-distance.png",
                                         "-07-threshold.png", "-08-contours.png",  "-09-box.png"};

// Finds the first `"key": ` and parses the number after it; the + 4 skips the two quotes, the
// colon and the space. A missing key returns -1, which makes the EXPECT_NEAR checks fail.
double numberAfter(const std::string& report, const std::string& key) {
  const size_t at = report.find("\"" + key + "\": ");
  return at == std::string::npos ? -1 : std::stod(report.substr(at + key.size() + 4));
}

// Counts pixels equal to the colour in every channel; passing Scalar(255) makes it work on a
// single-channel image too.
int countColour(const cv::Mat& image, cv::Scalar colour) {
  cv::Mat hits;
  cv::inRange(image, colour, colour, hits);
  return cv::countNonZero(hits);
}

TEST(CircleLocate, OneDiscIsReportedAsItsCircle) {
  TempDir dir;
  cv::imwrite((dir / "disc.png").string(), discPhoto());

  const ProgramRun plain = circleLocate({(dir / "disc.png").string()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_NEAR(numberAfter(plain.out, "x"), 170, 2);
  EXPECT_NEAR(numberAfter(plain.out, "y"), 120, 2);
  // For a single circle, width and height both hold the radius, so they are equal.
  EXPECT_NEAR(numberAfter(plain.out, "width"), 50, 3);  // the radius, not the diameter
  EXPECT_EQ(numberAfter(plain.out, "width"), numberAfter(plain.out, "height"));
  EXPECT_NE(plain.out.find("  \"angle\": 0.000000\n"), std::string::npos);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"disc.png"});

  fs::create_directory(dir / "out");
  const ProgramRun dumped = circleLocate({(dir / "disc.png").string(), (dir / "out" / "run").string()});
  EXPECT_EQ(dumped.out, plain.out);
  // "disc.png" sorts before "out/...", so it goes first in the expected listing.
  std::vector<std::string> expected = names("out/run", kCircleDumps);
  expected.insert(expected.begin(), "disc.png");
  EXPECT_EQ(dir.files(), expected);
  const cv::Mat circles = cv::imread((dir / "out" / "run-04-circles.png").string());
  // The circle overlay carries a green centre dot and a red ring.
  EXPECT_GT(countColour(circles, cv::Scalar(0, 255, 0)), 0);
  EXPECT_GT(countColour(circles, cv::Scalar(0, 0, 255)), 0);
}

TEST(CircleLocate, TwoDiscsFallBackToTheBlobBox) {
  TempDir dir;
  const cv::Mat photo = twoDiscsPhoto();
  cv::imwrite((dir / "discs.png").string(), photo);

  const ProgramRun run = circleLocate({(dir / "discs.png").string(), (dir / "t").string()});
  EXPECT_EQ(run.status, 0);
  // The larger disc, thinned by two pixels: a box about 76 pixels a side.
  EXPECT_NEAR(numberAfter(run.out, "x"), 90, 1);
  // Here width is the side of the blob box, not a radius as in the one-disc case.
  EXPECT_NEAR(numberAfter(run.out, "width"), 76, 2);
  std::vector<std::string> expected = names("t", kAllDumps);
  expected.insert(expected.begin(), "discs.png");
  EXPECT_EQ(dir.files(), expected);

  const auto dump = [&](const std::string& suffix) {
    return cv::imread((dir / ("t" + suffix)).string(), cv::IMREAD_UNCHANGED);
  };
  cv::Mat sum;
  // The sum is taken in 16 bits so it cannot saturate. A pixel set in both masks would give 510
  // and one set in neither would give 0, so an all-255 sum shows the two thresholds are exact
  // complements.
  cv::add(dump("-02-threshold.png"), dump("-05-threshold.png"), sum, cv::noArray(), CV_16U);
  EXPECT_EQ(countColour(sum, cv::Scalar(255)), sum.rows * sum.cols);  // exact complements

  const cv::Mat circles = dump("-04-circles.png");
  // Checks for at least two centre dots' worth of green, one for each disc found.
  EXPECT_GE(countColour(circles, cv::Scalar(0, 255, 0)), 2 * 29);  // two centre dots
  const cv::Mat box = dump("-09-box.png");
  // The box overlay is the photograph plus red lines: no circle marks.
  cv::Mat changed, red;
  // Despite its name, `changed` marks pixels equal to the photograph. A pixel that is neither
  // unchanged nor pure red would be some other mark, and there must be none.
  cv::inRange(cv::abs(box - photo), cv::Scalar::all(0), cv::Scalar::all(0), changed);
  cv::inRange(box, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
  EXPECT_EQ(cv::countNonZero(~changed & ~red), 0);
  // Over 4 * 70 red pixels means four outline sides, each about 70 pixels long or longer.
  EXPECT_GT(cv::countNonZero(red), 4 * 70);
  EXPECT_EQ(dump("-08-contours.png").type(), CV_8UC3);  // not replaced by the box overlay
}

TEST(CircleLocate, NoCircleGivesAnUnmarkedOverlayAndFallsBack) {
  TempDir dir;
  // Hue above 100 everywhere leaves the circle mask empty. The circle overlay is then the plain
  // photograph, and the blob path still finds a box, so the status is 0.
  cv::Mat photo = solidHue(100, 120, kObjectHue);  // all hue above 100: empty circle mask
  cv::imwrite((dir / "blue.png").string(), photo);
  const ProgramRun run = circleLocate({(dir / "blue.png").string(), (dir / "b").string()});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("\"center\""), std::string::npos);
  EXPECT_EQ(cv::norm(cv::imread((dir / "b-04-circles.png").string()), photo, cv::NORM_INF), 0.0);
  EXPECT_TRUE(fs::exists(dir / "b-09-box.png"));
}

TEST(CircleLocate, NoRegionOnTheBlobPathIsNoObject) {
  TempDir dir;
  // A field hue leaves no region on the blob path. Stage 09 is not written, and "green.png" sorts
  // after every "g-..." name because '-' comes before 'r'.
  cv::imwrite((dir / "green.png").string(), solidHue(100, 120, kFieldHue));
  const ProgramRun run = circleLocate({(dir / "green.png").string(), (dir / "g").string()});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "No object found\n");
  std::vector<std::string> expected = names("g", kAllDumps);
  expected.back() = "green.png";  // no box overlay
  EXPECT_EQ(dir.files(), expected);
}

// With stage images every candidate centre is estimated: on Elephants-small
// that is long enough to show progress (17,101 centres, 9,643 edge points).
TEST(CircleLocate, LongSearchShowsProgressOnATerminalOnly) {
  // The report must be the same whether or not progress is shown.
  const std::string photo = photoPath("Elephants-small.jpg").string();
  const std::string expected = readText(expectedReportPath("circle_locate", "Elephants-small.jpg"));
  TempDir dir;

  const ProgramRun piped = circleLocate({photo, (dir / "p").string()});
  EXPECT_EQ(piped.out, expected);
  // When stderr is a pipe, no progress is written at all.
  EXPECT_EQ(piped.err, "");

  RunOptions terminal;
  // Starts the program with stderr attached to a terminal, which is the only case in which
  // progress appears.
  terminal.stderrOnTerminal = true;
  const ProgramRun shown = circleLocate({photo, (dir / "t").string()}, terminal);
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.out, expected);
  // '\r' returns to the start of the line and "\033[K" erases to its end, so each update
  // overwrites the last. Counting starts at 0 of 17101.
  EXPECT_NE(shown.err.find("\rcircle_locate: estimating radii: 0 of 17101 (0%)\033[K"), std::string::npos)
      << shown.err;
  // Redrawn in place, never a line of its own, and erased before the report.
  EXPECT_EQ(shown.err.find('\n'), std::string::npos);
  // The last thing written to stderr clears the progress line, so the report on stdout is not
  // mixed with it.
  EXPECT_EQ(shown.err.substr(shown.err.size() - 4), "\r\033[K");
}

class CircleLocatePhoto : public testing::TestWithParam<std::string> {};

TEST_P(CircleLocatePhoto, ReportMatchesThePinnedOneWithOrWithoutDumps) {
  const std::string expected = readText(expectedReportPath("circle_locate", GetParam()));
  const ProgramRun plain = circleLocate({photoPath(GetParam()).string()});
  EXPECT_EQ(plain.out, expected);
  EXPECT_EQ(plain.status, expected.rfind("{", 0) == 0 ? 0 : 1);
  TempDir dir;
  const ProgramRun dumped = circleLocate({photoPath(GetParam()).string(), (dir / "p").string()});
  EXPECT_EQ(dumped.out, expected);
  // With prefix "p", dump files must appear in dir while the report stays the pinned one.
  EXPECT_FALSE(dir.files().empty());
}

INSTANTIATE_TEST_SUITE_P(Photos, CircleLocatePhoto,
                         testing::Values("detect_blob.png", "smarties.png", "fruits.jpg", "basketball1.png",
                                         "HappyFish.jpg", "Garden-small.jpg", "Elephants-small.jpg"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = fs::path(info.param).stem().string();
                           // The hyphen in photograph stems is replaced, because test names may
                           // not contain '-'.
                           std::replace(name.begin(), name.end(), '-', '_');  // test names take no '-'
                           return name;
                         });

}  // namespace
