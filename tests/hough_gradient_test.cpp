// The circle search's own Hough steps against cv::HoughCircles itself: the
// whole list built from them must be exactly OpenCV's, and the early
// decision must agree with that list, on synthetic masks, tiny images and
// photographs at several sizes.
#include "hough_gradient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "circle_search.h"
#include "hough_centres.h"
#include "hough_images.h"
#include "hough_proof.h"
#include "hough_radius.h"
#include "support.h"

namespace {

HoughSettings settingsFor(const cv::Mat& image) { return circleSearchSettings(image.rows); }

std::vector<cv::Vec3f> opencvList(const cv::Mat& image) {
  return opencvHoughCircles(image, settingsFor(image));
}

cv::Mat scaled(const cv::Mat& image, double factor) {
  cv::Mat out;
  cv::resize(image, out, cv::Size(), factor, factor, cv::INTER_AREA);
  return out;
}

cv::Mat discs(cv::Size size, const std::vector<cv::Vec3i>& circles, int thickness = cv::FILLED) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  for (const cv::Vec3i& c : circles)
    cv::circle(mask, cv::Point(c[0], c[1]), c[2], cv::Scalar(255), thickness);
  return blurredLikeTheSearch(mask);
}

// An upright scene like a phone photograph: low-hue discs at `discs`
// (shares of the width and height) and, between them, a band of small
// random shapes whose candidate centres give circles near all the discs.
cv::Mat tallScene(cv::Size size, const std::vector<cv::Point2d>& discs, int seed) {
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  cv::RNG rng(seed);
  for (int k = 0; k < size.area() / 600; ++k) {
    const cv::Point centre(rng.uniform(0, size.width),
                           rng.uniform(size.height * 3 / 10, size.height * 7 / 10));
    const cv::Size axes(rng.uniform(2, size.width / 25 + 3), rng.uniform(2, size.width / 25 + 3));
    cv::ellipse(mask, centre, axes, rng.uniform(0.0, 180.0), 0, 360, cv::Scalar(255 * rng.uniform(0, 2)),
                cv::FILLED);
  }
  for (const cv::Point2d& d : discs) {
    cv::circle(mask, cv::Point(static_cast<int>(d.x * size.width), static_cast<int>(d.y * size.height)),
               size.height / 14, cv::Scalar(255), cv::FILLED);
  }
  return blurredLikeTheSearch(mask);
}

// Two targets of concentric rings above and below a plain disc, all three
// closer than the minimum distance to it: the targets gather the most votes,
// the disc the most support, and the list holds the disc alone.
cv::Mat targetsAroundADisc() {
  const cv::Size size(200, 480);  // minimum distance 240
  cv::Mat mask(size, CV_8UC1, cv::Scalar(0));
  for (const int y : {90, 390}) {
    for (const int r : {12, 24}) cv::circle(mask, cv::Point(100, y), r, cv::Scalar(255), 3);
  }
  cv::circle(mask, cv::Point(100, 240), 80, cv::Scalar(255), cv::FILLED);
  return blurredLikeTheSearch(mask);
}

cv::Mat turned(const cv::Mat& image) {
  cv::Mat out;
  cv::rotate(image, out, cv::ROTATE_90_CLOCKWISE);
  return out;
}

struct HoughCase {
  std::string name;
  std::function<cv::Mat()> image;  // 8-bit, one channel: what Hough runs on
};

std::vector<HoughCase> houghCases() {
  return {
      {"OneDisc",
       [] {
         return discs({200, 160}, {{90, 80, 40}});
       }},
      {"TwoDiscsFarApart",
       [] {
         return discs({400, 160}, {{60, 80, 40}, {330, 70, 50}});
       }},
      // Centres exactly the minimum distance apart: the list keeps both.
      {"TwoDiscsMinDistApart",
       [] {
         return discs({240, 160}, {{60, 80, 30}, {140, 80, 30}});
       }},
      {"TwoDiscsMinDistApartAslant",
       [] {
         return discs({240, 160}, {{60, 40, 25}, {124, 88, 25}});
       }},
      {"TwoDiscsClose",
       [] {
         return discs({200, 200}, {{70, 100, 25}, {130, 100, 25}});
       }},
      {"Ring",
       [] {
         return discs({160, 160}, {{80, 80, 50}}, 3);
       }},
      {"DiscAtTheCorner",
       [] {
         return discs({120, 100}, {{0, 0, 30}});
       }},
      {"Noise",
       [] {
         return noiseMask({120, 90}, 7);
       }},
      {"NoiseAndDiscs",
       [] {
         return cv::max(noiseMask({200, 100}, 3), discs({200, 100}, {{40, 50, 30}, {165, 45, 25}}));
       }},
      {"AllBlack", [] { return cv::Mat(60, 80, CV_8UC1, cv::Scalar(0)); }},
      {"AllWhite", [] { return cv::Mat(60, 80, CV_8UC1, cv::Scalar(255)); }},
      {"TwoRows",
       [] {
         return noiseMask({64, 2}, 1);
       }},
      {"OneColumn",
       [] {
         return noiseMask({1, 64}, 2);
       }},
      {"TwoColumns",
       [] {
         return noiseMask({2, 64}, 3);
       }},
      {"Fruits", [] { return circleMaskOf(testPhoto("fruits.jpg")); }},
      {"FruitsHalf", [] { return circleMaskOf(scaled(testPhoto("fruits.jpg"), 0.5)); }},
      {"HappyFish", [] { return circleMaskOf(testPhoto("HappyFish.jpg")); }},
      {"DetectBlob", [] { return circleMaskOf(testPhoto("detect_blob.png")); }},
      {"Apple", [] { return circleMaskOf(testPhoto("apple.jpg")); }},
      {"SmartiesHalf", [] { return circleMaskOf(scaled(testPhoto("smarties.png"), 0.5)); }},
      {"BaboonQuarter", [] { return circleMaskOf(scaled(testPhoto("baboon.jpg"), 0.25)); }},
      {"BaboonCrop", [] { return circleMaskOf(testPhoto("baboon.jpg")(cv::Rect(300, 40, 160, 120))); }},
      {"Garden", [] { return circleMaskOf(testPhoto("Garden-small.jpg")); }},
      {"GardenHalf", [] { return circleMaskOf(scaled(testPhoto("Garden-small.jpg"), 0.5)); }},
      {"GardenCrop", [] { return circleMaskOf(testPhoto("Garden-small.jpg")(cv::Rect(120, 40, 200, 150))); }},
      {"ElephantsHalf", [] { return circleMaskOf(scaled(testPhoto("Elephants-small.jpg"), 0.5)); }},
      {"ElephantsCrop",
       [] { return circleMaskOf(testPhoto("Elephants-small.jpg")(cv::Rect(0, 100, 180, 120))); }},
      {"TallTwoDiscs",
       [] {
         return tallScene({180, 320}, {{0.5, 0.2}, {0.5, 0.8}}, 1);
       }},
      {"TallThreeDiscs",
       [] {
         return tallScene({240, 320}, {{0.2, 0.15}, {0.8, 0.5}, {0.2, 0.85}}, 2);
       }},
      {"TallFourDiscs",
       [] {
         return tallScene({240, 320}, {{0.12, 0.2}, {0.88, 0.2}, {0.12, 0.8}, {0.88, 0.8}}, 3);
       }},
      {"TallTwoDiscsLarger",
       [] {
         return tallScene({360, 640}, {{0.5, 0.2}, {0.5, 0.8}}, 4);
       }},
      {"FruitsTurned", [] { return circleMaskOf(turned(testPhoto("fruits.jpg"))); }},
      {"GardenTurned", [] { return circleMaskOf(turned(testPhoto("Garden-small.jpg"))); }},
      {"TargetsAroundADisc", [] { return targetsAroundADisc(); }},
      // Camera frames whose circles all lie near the best circle estimated
      // first, and a circle not estimated yet ranks before it.
      {"FruitsSixTenths", [] { return circleMaskOf(scaled(testPhoto("fruits.jpg"), 0.6)); }},
      {"FruitsNineTenthsTurned", [] { return circleMaskOf(turned(scaled(testPhoto("fruits.jpg"), 0.9))); }},
      // Few edge points far apart: most of the distance histogram's bins
      // between them stay empty.
      {"SmallDiscsFarApart",
       [] {
         return discs({1600, 1200}, {{200, 300, 12}, {1400, 1000, 15}, {900, 150, 8}});
       }},
  };
}

void PrintTo(const HoughCase& c, std::ostream* out) { *out << c.name; }

class HoughSteps : public testing::TestWithParam<HoughCase> {};

TEST_P(HoughSteps, WholeListIsOpenCVsAndTheDecisionAgrees) {
  const cv::Mat image = GetParam().image();
  ASSERT_EQ(image.type(), CV_8UC1);
  const HoughSettings settings = settingsFor(image);
  const std::vector<cv::Vec3f> expected = opencvList(image);

  const std::vector<cv::Vec3f> ours = houghCircles(image, settings);
  ASSERT_EQ(ours.size(), expected.size());
  for (size_t i = 0; i < ours.size(); ++i) {
    // Bit for bit: the report prints these floats.
    EXPECT_EQ(cv::Vec3f(ours[i]), cv::Vec3f(expected[i])) << "circle " << i;
  }

  HoughDecision decision;
  const std::optional<cv::Vec3f> single = singleHoughCircle(image, settings, nullptr, &decision);
  EXPECT_EQ(single.has_value(), expected.size() == 1);
  if (single && expected.size() == 1) {
    EXPECT_EQ(*single, expected[0]);
  }
  // Only the list proof or the whole list can show that there is exactly one.
  if (expected.size() == 1) {
    EXPECT_TRUE(decision == HoughDecision::listProof || decision == HoughDecision::wholeList);
  }

  // Neither proof ever claims what the list contradicts, and the estimates
  // they hand on change nothing in it.
  const HoughEdges edges = gatherHoughEdges(image, settings);
  std::vector<KnownEstimate> known;
  if (provesNoSingleCircleFromWindows(edges, settings, known)) {
    EXPECT_NE(expected.size(), 1u);
  }
  const std::vector<cv::Point> centres = allCentres(edges);
  if (!centres.empty()) {
    const ListProof proof = proveFromList(edges, centres, settings, known);
    if (proof.noSingleCircle) {
      EXPECT_NE(expected.size(), 1u);
    }
    if (proof.onlyCircle) {
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(*proof.onlyCircle, expected[0]);
    }
  }
  EXPECT_EQ(allHoughCircles(edges, centres, settings, known), ours);
}

INSTANTIATE_TEST_SUITE_P(Images, HoughSteps, testing::ValuesIn(houghCases()),
                         [](const testing::TestParamInfo<HoughCase>& info) { return info.param.name; });

TEST(HoughSteps, FarApartCirclesAreProvenFromWindowsWithFewEstimates) {
  const cv::Mat image = discs({400, 160}, {{60, 80, 40}, {330, 70, 50}});
  const HoughEdges edges = gatherHoughEdges(image, settingsFor(image));
  std::vector<KnownEstimate> known;
  EXPECT_TRUE(provesNoSingleCircleFromWindows(edges, settingsFor(image), known));
  EXPECT_LE(known.size(), 8u);
  HoughDecision decision;
  EXPECT_FALSE(singleHoughCircle(image, settingsFor(image), nullptr, &decision));
  EXPECT_NE(decision, HoughDecision::wholeList);
}

// Busy photographs, wide and upright, large enough that the windows are
// tried: they decide, and the proof over every candidate centre agrees.
TEST(HoughSteps, WindowsDecideBusyPhotographs) {
  const cv::Mat garden = testPhoto("Garden-small.jpg");
  const cv::Mat elephants = testPhoto("Elephants-small.jpg");
  for (const cv::Mat& image :
       {circleMaskOf(tiled(garden, 3, 2)), circleMaskOf(tiled(garden, 2, 3).t()),
        circleMaskOf(tiled(elephants, 3, 3).t()), circleMaskOf(tiled(elephants, 3, 2))}) {
    const HoughSettings settings = settingsFor(image);
    HoughDecision decision;
    EXPECT_FALSE(singleHoughCircle(image, settings, nullptr, &decision));
    EXPECT_EQ(decision, HoughDecision::windows) << image.size();
    const HoughEdges edges = gatherHoughEdges(image, settings);
    std::vector<KnownEstimate> known;
    EXPECT_TRUE(proveFromList(edges, allCentres(edges), settings, known).noSingleCircle) << image.size();
  }
}

// Upright scenes whose list holds 2 to 4 circles between one and two
// minimum distances apart, where few circles lie far from each other: a
// proof still decides, without every candidate centre's estimate.
TEST(HoughSteps, TallScenesWithCirclesApartAreProven) {
  const std::vector<HoughCase> cases = houghCases();
  for (const HoughCase& c : cases) {
    if (c.name.rfind("Tall", 0) != 0 && c.name != "FruitsTurned") continue;
    const cv::Mat image = c.image();
    const HoughSettings settings = settingsFor(image);
    const std::vector<cv::Vec3f> circles = opencvList(image);
    EXPECT_GE(circles.size(), 2u) << c.name;
    EXPECT_LE(circles.size(), 4u) << c.name;
    for (size_t i = 0; i < circles.size(); ++i) {
      for (size_t j = 0; j < i; ++j) {
        const double apart = std::hypot(circles[i][0] - circles[j][0], circles[i][1] - circles[j][1]);
        EXPECT_GE(apart, settings.minDist) << c.name;
        EXPECT_LT(apart, 2 * settings.minDist) << c.name;
      }
    }
    HoughDecision decision;
    EXPECT_FALSE(singleHoughCircle(image, settings, nullptr, &decision)) << c.name;
    EXPECT_NE(decision, HoughDecision::wholeList) << c.name;
  }
}

// Every circle lies near the best one estimated first, so no circle far
// from it shows that the list holds more than one; a circle that ranks
// before it, found among the centres not estimated yet, does, with a circle
// far from that one.
TEST(HoughSteps, ABetterCircleThanAllNearTheBestOneIsLookedFor) {
  for (const char* name : {"FruitsSixTenths", "FruitsNineTenthsTurned"}) {
    const std::vector<HoughCase> cases = houghCases();
    const auto c =
        std::find_if(cases.begin(), cases.end(), [&](const HoughCase& h) { return h.name == name; });
    ASSERT_NE(c, cases.end());
    const cv::Mat image = c->image();
    EXPECT_GE(opencvList(image).size(), 2u) << name;
    HoughDecision decision;
    EXPECT_FALSE(singleHoughCircle(image, settingsFor(image), nullptr, &decision)) << name;
    EXPECT_EQ(decision, HoughDecision::listProof) << name;
  }
}

// A part of a test photograph, turned upright, as the search sees it.
struct UprightCrop {
  const char* photo;
  cv::Rect crop;
  cv::Mat image() const { return circleMaskOf(testPhoto(photo)(crop).clone()).t(); }
};

// Upright crops where every circle lies near the best one estimated first,
// and a circle ahead of it lies a little farther along the same object:
// looked for nearest the best circle first, it is found long before the
// bounds (weak beside a weak best circle) would come to it.
TEST(HoughSteps, ACircleAheadOfTheBestIsLookedForNearItFirst) {
  const UprightCrop crops[] = {{"Elephants-small.jpg", {60, 0, 200, 120}},
                               {"baboon.jpg", {180, 360, 260, 120}}};
  for (const UprightCrop& c : crops) {
    const cv::Mat image = c.image();
    const HoughSettings settings = settingsFor(image);
    HoughDecision decision;
    EXPECT_FALSE(singleHoughCircle(image, settings, nullptr, &decision)) << c.photo;
    EXPECT_EQ(decision, HoughDecision::listProof) << c.photo;
    const HoughEdges edges = gatherHoughEdges(image, settings);
    const std::vector<cv::Point> centres = allCentres(edges);
    std::vector<KnownEstimate> known;
    EXPECT_TRUE(proveFromList(edges, centres, settings, known).noSingleCircle) << c.photo;
    EXPECT_LT(known.size(), centres.size() / 4) << c.photo;
  }
}

// Upright crops of busy photographs: the circles found first lie near the
// strongest centres, and the region near all of them is cut down by
// circles where they leave out the most of it (far from the region's
// corners), not by circles far from its strongest centres alone.
TEST(HoughSteps, TheRegionIsCutWhereCirclesLeaveOutMostOfIt) {
  const UprightCrop crops[] = {{"baboon.jpg", {60, 0, 360, 200}}, {"Elephants-small.jpg", {60, 0, 360, 200}}};
  for (const UprightCrop& c : crops) {
    const cv::Mat image = c.image();
    const HoughSettings settings = settingsFor(image);
    const HoughEdges edges = gatherHoughEdges(image, settings);
    const std::vector<cv::Point> centres = allCentres(edges);
    std::vector<KnownEstimate> known;
    EXPECT_TRUE(proveFromList(edges, centres, settings, known).noSingleCircle) << c.photo;
    EXPECT_LT(known.size(), centres.size() / 100) << c.photo;
    EXPECT_GE(opencvList(image).size(), 2u) << c.photo;
  }
}

// An upright photograph whose circles found first all lie near the best
// one, in its middle: only its corners lie far from it, and the windows
// count them and find a circle there.
TEST(HoughSteps, TheCornersFarFromTheBestCircleAreSearched) {
  cv::Mat grown;
  cv::resize(testPhoto("Elephants-small.jpg"), grown, cv::Size(), 1.1, 1.1, cv::INTER_CUBIC);
  const cv::Mat image = circleMaskOf(grown.t());
  EXPECT_GE(opencvList(image).size(), 2u);
  HoughDecision decision;
  EXPECT_FALSE(singleHoughCircle(image, settingsFor(image), nullptr, &decision));
  EXPECT_EQ(decision, HoughDecision::windows);
}

// The circles estimated first (the targets, where the votes gather) leave a
// region between them whose strongest candidate centre, the disc, gives a
// circle ahead of both: it is the list's only circle, and neither proof may
// hold, whatever was estimated before.
TEST(HoughSteps, ACircleAheadOfAllEstimatedStopsTheProof) {
  const cv::Mat image = targetsAroundADisc();
  const HoughSettings settings = settingsFor(image);
  ASSERT_EQ(opencvList(image).size(), 1u);
  const HoughEdges edges = gatherHoughEdges(image, settings);
  const std::vector<cv::Point> centres = allCentres(edges);
  const auto nearest = [&](cv::Point p) {
    return *std::min_element(centres.begin(), centres.end(),
                             [&](cv::Point a, cv::Point b) { return cv::norm(a - p) < cv::norm(b - p); });
  };
  EstimateScratch scratch;
  std::vector<KnownEstimate> targets;
  for (const cv::Point t : {cv::Point(100, 90), cv::Point(100, 390)}) {
    const cv::Point cell = nearest(t);
    targets.push_back({cell, estimateCircle(edges, cell, scratch)});
    ASSERT_TRUE(targets.back().circle) << cell;
  }
  const cv::Point disc = nearest({100, 240});
  const std::optional<EstimatedCircle> ahead = estimateCircle(edges, disc, scratch);
  ASSERT_TRUE(ahead);
  for (const KnownEstimate& t : targets) {
    EXPECT_TRUE(ranksBefore(*ahead, *t.circle));
    EXPECT_LT(cv::norm(t.centre - disc), settings.minDist);
  }
  ASSERT_GE(cv::norm(targets[0].centre - targets[1].centre), settings.minDist + 2);

  std::vector<KnownEstimate> known = targets;
  EXPECT_FALSE(proveFromList(edges, centres, settings, known).noSingleCircle);
  // A circle of a cell that is no candidate centre is in no list, however
  // far from the disc it lies.
  std::optional<KnownEstimate> stray;
  for (int y = 1; y < image.rows && !stray; y += 7) {
    for (int x = 1; x < image.cols && !stray; x += 7) {
      const cv::Point cell(x, y);
      if (cv::norm(cell - disc) < settings.minDist + 12 ||
          std::find(centres.begin(), centres.end(), cell) != centres.end())
        continue;
      if (const auto circle = estimateCircle(edges, cell, scratch)) stray = KnownEstimate{cell, circle};
    }
  }
  ASSERT_TRUE(stray);
  known = targets;
  known.push_back(*stray);
  EXPECT_FALSE(proveFromList(edges, centres, settings, known).noSingleCircle);
  known = targets;
  EXPECT_FALSE(provesNoSingleCircleFromWindows(edges, settings, known));
  known.clear();
  EXPECT_FALSE(provesNoSingleCircleFromWindows(edges, settings, known));
}

// Edge points all at one distance (within less than a pixel) from the
// middle of cell (90, 80): its estimate counts every one of them.
HoughEdges exactRing() {
  HoughEdges edges;
  edges.size = cv::Size(200, 160);
  edges.maxRadius = 200;
  edges.supportThreshold = 20;
  for (int y = 0; y < edges.size.height; ++y) {
    for (int x = 0; x < edges.size.width; ++x) {
      if (std::abs(std::hypot(x - 90.5, y - 80.5) - 40.0) < 0.45) edges.points.emplace_back(x, y);
    }
  }
  edges.steps.assign(edges.points.size(), cv::Point_<short>(0, 0));
  keepFloatCoordinates(edges);
  return edges;
}

// The support bound of a square holds every estimate of its cells, at the
// sizes the proofs use and beyond: on rings, busy scenes and photographs,
// and where it is tightest, with the centre of a ring of edge points all at
// one distance in a corner; the ring once more as if in an image too wide
// for float coordinates. Told which bounds matter, it is exact for those.
TEST(HoughSteps, SupportBoundHoldsEveryEstimateOfItsSquare) {
  HoughEdges wideRing = exactRing();
  wideRing.size.width = 1 << 23;
  std::vector<HoughEdges> cases = {exactRing(), wideRing};
  for (const cv::Mat& image :
       {discs({200, 160}, {{90, 80, 40}}, 3), discs({600, 400}, {{80, 70, 10}, {520, 330, 6}}),
        targetsAroundADisc(), tallScene({180, 320}, {{0.5, 0.2}, {0.5, 0.8}}, 5),
        circleMaskOf(testPhoto("fruits.jpg"))}) {
    cases.push_back(gatherHoughEdges(image, settingsFor(image)));
  }
  cv::RNG rng(9);
  EstimateScratch scratch;
  for (const HoughEdges& edges : cases) {
    std::vector<cv::Rect> squares;
    for (int k = 0; k < 40; ++k) {
      const int side = 1 << rng.uniform(0, 6);  // 1 to 32
      squares.emplace_back(rng.uniform(1, std::min(edges.size.width, 1000) - side),
                           rng.uniform(1, edges.size.height - side), side, side);
    }
    for (int side = 1; side <= 32; side *= 2) {
      for (const cv::Point corner : {cv::Point(0, 0), cv::Point(1, 0), cv::Point(0, 1), cv::Point(1, 1)})
        squares.emplace_back(90 - corner.x * (side - 1), 80 - corner.y * (side - 1), side, side);
    }
    EstimateScratch reused;
    for (const cv::Rect& square : squares) {
      const int bound = supportBound(edges, square);
      // Buffers left by the bounds before change nothing.
      ASSERT_EQ(supportBound(edges, square, reused), bound) << square;
      // A bound that matters is exact; one that does not stays below what
      // matters and still holds.
      for (const int mattersFrom : {1, bound / 2, bound, bound + 1, 2 * bound + 1}) {
        const int told = supportBound(edges, square, reused, mattersFrom);
        if (bound >= mattersFrom) {
          ASSERT_EQ(told, bound) << square << " from " << mattersFrom;
        } else {
          ASSERT_GE(told, bound) << square << " from " << mattersFrom;
          ASSERT_LT(told, mattersFrom) << square << " from " << mattersFrom;
        }
      }
      for (int y = square.y; y < square.br().y; ++y) {
        for (int x = square.x; x < square.br().x; ++x) {
          if (const auto circle = estimateCircle(edges, {x, y}, scratch)) {
            ASSERT_LE(circle->support, bound) << cv::Point(x, y) << " in " << square;
          }
        }
      }
    }
  }
  // The exact ring's centre counts all of its points.
  const HoughEdges ring = exactRing();
  const auto centre = estimateCircle(ring, {90, 80}, scratch);
  ASSERT_TRUE(centre);
  EXPECT_EQ(centre->support, static_cast<int>(ring.points.size()));
}

// A disc beside flat shapes: many candidate centres, one circle. Neither
// proof claims there is none or several; the list proof shows the one,
// with most candidate centres ruled out by their bounds, not estimated.
TEST(HoughSteps, OneCircleIsNeverProvenAway) {
  cv::Mat mask(1200, 1600, CV_8UC1, cv::Scalar(0));
  cv::circle(mask, {500, 600}, 240, cv::Scalar(255), cv::FILLED);
  cv::rectangle(mask, cv::Rect(1000, 160, 440, 280), cv::Scalar(255), cv::FILLED);
  cv::rectangle(mask, cv::Rect(1040, 760, 320, 320), cv::Scalar(255), cv::FILLED);
  const cv::Mat image = blurredLikeTheSearch(mask);
  const std::vector<cv::Vec3f> list = opencvList(image);
  ASSERT_EQ(list.size(), 1u);
  const HoughEdges edges = gatherHoughEdges(image, settingsFor(image));
  std::vector<KnownEstimate> known;
  EXPECT_FALSE(provesNoSingleCircleFromWindows(edges, settingsFor(image), known));
  const std::vector<cv::Point> centres = allCentres(edges);
  const ListProof proof = proveFromList(edges, centres, settingsFor(image), known);
  EXPECT_FALSE(proof.noSingleCircle);
  ASSERT_TRUE(proof.onlyCircle);
  EXPECT_EQ(*proof.onlyCircle, list[0]);
  EXPECT_LT(known.size(), centres.size() / 2) << centres.size();
}

// The list keeps two circles exactly the minimum distance apart, which the
// region around the best circle, with its margin, cannot tell: the proof
// still shows it from the candidate centres apart from the best circle.
TEST(HoughSteps, CirclesTheMinimumDistanceApartAreProvenWithoutTheWholeList) {
  const cv::Mat image = discs({240, 160}, {{60, 80, 30}, {140, 80, 30}});
  const std::vector<cv::Vec3f> list = opencvList(image);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_EQ(cv::norm(cv::Point2f(list[0][0], list[0][1]) - cv::Point2f(list[1][0], list[1][1])),
            settingsFor(image).minDist);
  HoughDecision decision;
  EXPECT_FALSE(singleHoughCircle(image, settingsFor(image), nullptr, &decision));
  EXPECT_EQ(decision, HoughDecision::listProof);
}

// The answer, the road to it and the whole list do not depend on how many
// threads share the work, on images that take each road: the windows, the
// proof over every candidate centre (several circles, and one), the whole
// list (one circle among busy edges, where the proof gives up), and no
// candidate at all. Thread counts above the cores included.
TEST(HoughSteps, AnswersAreTheSameOnAnyNumberOfThreads) {
  const cv::Mat garden = testPhoto("Garden-small.jpg");
  const std::vector<std::pair<HoughDecision, cv::Mat>> images = {
      {HoughDecision::windows, circleMaskOf(tiled(garden, 3, 2))},
      {HoughDecision::listProof, tallScene({240, 320}, {{0.2, 0.15}, {0.8, 0.5}, {0.2, 0.85}}, 2)},
      {HoughDecision::listProof, discs({200, 160}, {{90, 80, 40}})},
      {HoughDecision::wholeList, circleMaskOf(turned(scaled(testPhoto("fruits.jpg"), 0.5)))},
      {HoughDecision::noCandidate, cv::Mat(120, 160, CV_8UC1, cv::Scalar(255))},
  };
  const int threadsBefore = cv::getNumThreads();
  for (const auto& [road, image] : images) {
    const HoughSettings settings = settingsFor(image);
    std::optional<cv::Vec3f> first;
    std::vector<cv::Vec3f> firstList;
    for (const int threads : {1, 2, 3, 8}) {
      cv::setNumThreads(threads);
      HoughDecision decision;
      const std::optional<cv::Vec3f> single = singleHoughCircle(image, settings, nullptr, &decision);
      // The whole list of the busy photograph takes long: its answer stands for it.
      const std::vector<cv::Vec3f> list =
          road == HoughDecision::windows ? std::vector<cv::Vec3f>{} : houghCircles(image, settings);
      EXPECT_EQ(decision, road) << threads << " threads";
      if (threads == 1) {
        first = single;
        firstList = list;
        continue;
      }
      EXPECT_EQ(single, first) << threads << " threads";
      EXPECT_EQ(list, firstList) << threads << " threads";
    }
  }
  cv::setNumThreads(threadsBefore);
}

TEST(HoughSteps, OneRowIsRefusedAsOpenCVRefusesIt) {
  const cv::Mat image = noiseMask({50, 1}, 4);  // half of one row: a minimum distance of 0
  std::string expected;
  try {
    opencvList(image);
  } catch (const cv::Exception& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());
  try {
    singleHoughCircle(image, settingsFor(image));
    ADD_FAILURE() << "no exception";
  } catch (const cv::Exception& e) {
    EXPECT_EQ(e.what(), expected);
  }
}

}  // namespace
