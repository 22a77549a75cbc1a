// box_locate run as users run it: a process, its output, its status, its files.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "fixtures.h"
#include "support.h"

namespace {

// Dump names that the program appends to the prefix, in stage order. They already sort in this
// order, which the listings compared with dir.files() depend on.
const std::vector<std::string> kDumps{"01-value.png",     "02-threshold.png", "03-distance.png",
                                      "04-threshold.png", "05-contours.png",  "06-box.png"};

std::vector<std::string> withPrefix(const std::string& prefix) {
  std::vector<std::string> names;
  for (const std::string& d : kDumps) names.push_back(prefix + d);
  return names;
}

// runProgram starts the built executable as a separate process; RunOptions can set its working
// directory.
ProgramRun boxLocate(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return runProgram(boxLocatePath(), args, options);
}

TEST(BoxLocate, ReportIsTheSameWithAndWithoutDumps) {
  TempDir dir;
  const fs::path photo = dir / "block.png";
  cv::imwrite(photo.string(), blockPhoto());

  RunOptions inDir;
  inDir.workDir = dir.path();
  // With only the photograph argument and the working directory set to dir, no dump is written
  // anywhere, not even under bare names in the working directory.
  const ProgramRun plain = boxLocate({photo.string()}, inDir);
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"block.png"});  // no file anywhere

  // The second argument is the dump prefix. Writing the dumps must leave stdout unchanged and must
  // add nothing to stderr.
  const ProgramRun dumped = boxLocate({photo.string(), (dir / "run-").string()});
  EXPECT_EQ(dumped.status, 0);
  EXPECT_EQ(dumped.out, plain.out);
  EXPECT_EQ(dumped.err, "");
  // Numbers are printed with six decimals. "x" ends with a comma and "y" ends its object, so each
  // search matches the whole field.
  EXPECT_NE(plain.out.find("\"x\": 74.500000,"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("\"y\": 54.500000\n"), std::string::npos) << plain.out;
}

TEST(BoxLocate, PrefixIsPrependedVerbatim) {
  // The prefix is joined to each suffix as plain text: "" writes bare names into the working
  // directory, and "%s%n" must come out literally. Arguments after the prefix are ignored.
  for (const std::string prefix : {"out/run-", "x", "", "%s%n"}) {
    TempDir dir;
    fs::create_directory(dir / "out");
    const fs::path photo = dir / "out" / "block.png";
    cv::imwrite(photo.string(), blockPhoto());
    RunOptions options;
    options.workDir = dir.path();
    const ProgramRun run = boxLocate({photo.string(), prefix, "ignored", "args"}, options);
    EXPECT_EQ(run.status, 0) << prefix;
    std::vector<std::string> expected = withPrefix(prefix);
    // The photograph sits in out/, so the listing shows it by its path relative to dir; the
    // expected list is sorted to match.
    expected.push_back("out/block.png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.files(), expected) << prefix;
  }
}

TEST(BoxLocate, DumpsHoldTheirStages) {
  TempDir dir;
  const cv::Mat photo = blockPhoto();
  cv::imwrite((dir / "block.png").string(), photo);
  // A prefix ending in a path separator writes the dumps into dir under bare names.
  ASSERT_EQ(boxLocate({(dir / "block.png").string(), (dir / "").string()}).status, 0);
  const auto dump = [&](const std::string& name) {
    return cv::imread((dir / name).string(), cv::IMREAD_UNCHANGED);
  };

  const cv::Mat value = dump("01-value.png");  // the hue plane, despite the name
  EXPECT_EQ(value.type(), CV_8UC1);
  // Background hue 60 at row 5, column 5; hue 120 inside the block at row 50, column 70.
  EXPECT_EQ(value.at<uchar>(5, 5), 60);
  EXPECT_EQ(value.at<uchar>(50, 70), 120);
  EXPECT_EQ(cv::countNonZero(dump("02-threshold.png")), 70 * 50);
  // The thresholded block is 70 x 50 pixels. After thinning, two pixels go from each side, which
  // leaves 66 x 46.
  EXPECT_EQ(cv::countNonZero(dump("04-threshold.png")), 66 * 46);
  EXPECT_EQ(dump("05-contours.png").type(), CV_8UC3);

  const cv::Mat box = dump("06-box.png");
  EXPECT_EQ(box.at<cv::Vec3b>(77, 75), cv::Vec3b(0, 255, 0));  // bottom edge of the thinned block
  cv::Mat red;
  cv::inRange(box, cv::Scalar(0, 0, 255), cv::Scalar(0, 0, 255), red);
  EXPECT_GT(cv::countNonZero(red(cv::Rect(0, 0, 160, 62))), 100);  // three labels
}

// Grey and four-channel files must both be decoded as three-channel colour before the hue is
// taken.
TEST(BoxLocate, GreyAndAlphaFilesAreReadAsColour) {
  TempDir dir;
  cv::Mat grey;
  cv::cvtColor(blockPhoto(), grey, cv::COLOR_BGR2GRAY);
  cv::imwrite((dir / "grey.png").string(), grey);
  const ProgramRun greyRun = boxLocate({(dir / "grey.png").string()});
  EXPECT_EQ(greyRun.status, 1);  // grey has hue 0 everywhere: nothing above 100
  EXPECT_EQ(greyRun.out, "No object found\n");

  cv::Mat rgba;
  cv::cvtColor(blockPhoto(), rgba, cv::COLOR_BGR2BGRA);
  cv::imwrite((dir / "rgba.png").string(), rgba);
  cv::imwrite((dir / "bgr.png").string(), blockPhoto());
  const ProgramRun rgbaRun = boxLocate({(dir / "rgba.png").string()});
  EXPECT_EQ(rgbaRun.status, 0);
  // The alpha channel is dropped, so the report must equal that of the same image saved without
  // it.
  EXPECT_EQ(rgbaRun.out, boxLocate({(dir / "bgr.png").string()}).out);
}

TEST(BoxLocate, DumpsThatCannotBeWrittenDoNotStopTheRun) {
  TempDir dir;
  cv::imwrite((dir / "block.png").string(), blockPhoto());
  const std::string reference = boxLocate({(dir / "block.png").string()}).out;
  for (const std::string& prefix :
       {(dir / "missing" / "run-").string(), (dir / std::string(300, 'n')).string()}) {
    const ProgramRun run = boxLocate({(dir / "block.png").string(), prefix});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, reference);
    // Failed dump writes leave no file behind and change neither the status nor the report.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"block.png"});
  }
}

TEST(BoxLocate, LongPrefixIntoDeepFolder) {
  TempDir dir;
  cv::imwrite((dir / "block.png").string(), blockPhoto());
  fs::path deep = dir.path();
  // Four 60-character folders plus a 40-character name give a path of 300 characters or more.
  // Every single component stays short, so each write can succeed.
  for (int i = 0; i < 4; ++i) deep /= std::string(60, static_cast<char>('a' + i));
  fs::create_directories(deep);
  const std::string prefix = (deep / std::string(40, 'p')).string() + "-";
  ASSERT_GE(prefix.size(), 300u);
  const ProgramRun run = boxLocate({(dir / "block.png").string(), prefix});
  EXPECT_EQ(run.status, 0);
  for (const std::string& name : withPrefix(prefix)) EXPECT_TRUE(fs::exists(name)) << name;
}

class BoxLocatePhoto : public testing::TestWithParam<std::string> {};

TEST_P(BoxLocatePhoto, ReportMatchesThePinnedOne) {
  const ProgramRun run = boxLocate({photoPath(GetParam()).string()});
  const std::string expected = readText(expectedReportPath("box_locate", GetParam()));
  // A pinned report that starts with "{" is a found object and means status 0; any other pinned
  // text means status 1.
  EXPECT_EQ(run.status, expected.rfind("{", 0) == 0 ? 0 : 1);
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Photos, BoxLocatePhoto,
                         testing::Values("smarties.png", "fruits.jpg", "detect_blob.png", "apple.jpg",
                                         "basketball1.png", "HappyFish.jpg"),
                         [](const testing::TestParamInfo<std::string>& info) {
                           // Each test instance is named after the photograph's file stem.
                           return fs::path(info.param).stem().string();
                         });

}  // namespace
