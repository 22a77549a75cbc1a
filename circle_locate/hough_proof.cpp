#include "hough_proof.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "hough_centres.h"
#include "hough_votes.h"

namespace {

// How many estimates a proof may make. An estimate costs one pass over the
// edge points, the whole list one per candidate centre (hundreds of
// thousands on busy photos), and the whole list reuses the proof's
// estimates. The shared photos need up to 230 with the whole list of
// centres, a few with windows.
constexpr int kListProofEstimates = 512;
constexpr int kWindowProofEstimates = 64;
// Centres are compared in exact arithmetic, the list's overlap test in
// float (relative error below 1e-6): the margins keep its rounding out of
// the proof at any image size.
constexpr double kProofDistanceMargin = 2.0;
constexpr double kProofRelativeMargin = 1e-5;

// The windows: where the rough vote density says to look, cells of this
// size, counted with this many cells more on every side.
constexpr int kDensityCell = 32;
constexpr int kWindowMargin = 16;
// Windows counted per round, rounds at most, and estimates per window
// (best centres first) before the window is given up.
constexpr int kTargetsPerRound = 4;
constexpr int kMaxRounds = 8;
constexpr int kEstimatesPerWindow = 3;
// Windows may count at most this share of the whole map's votes, and this
// many votes whatever the map.
constexpr double kWindowVoteShare = 1.0 / 16;
constexpr double kMinWindowVotes = 4e6;
// Below this many steps of the walks (about 20 ms of counting them all),
// the windows are not tried.
constexpr double kMinStepsForWindows = 2e7;
// A region of at most this many cells is counted exactly at once.
constexpr long long kSmallRegionCells = kDensityCell * kDensityCell;
// Windows of one round lie at least this many density cells apart, so that
// one place without circles does not take the whole round.
constexpr int kTargetSpacing = 4;
// Density cells scored as windows, at most; rows of the region scored.
constexpr int kMaxScoredCells = 2048;
constexpr int kScoredRows = 64;

double reachOf(const HoughSettings& settings) {
  return settings.minDist * (1 + kProofRelativeMargin) + kProofDistanceMargin;
}

double squaredDistance(cv::Point a, cv::Point b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The cells that can hold a centre and lie within reach of every circle
// given: for each row, one interval (the discs are convex).
struct Region {
  cv::Rect cells;                       // the map's centre cells
  std::vector<std::pair<int, int>> xs;  // per row of `cells`, first and last x; empty when first > last
  long long area = 0;
  cv::Rect bounds;

  bool contains(cv::Point c) const {
    if (!cells.contains(c)) return false;
    const auto& row = xs[c.y - cells.y];
    return c.x >= row.first && c.x <= row.second;
  }
};

Region regionNearAll(const std::vector<cv::Point>& circles, cv::Rect cells, double reach2) {
  Region region;
  region.cells = cells;
  region.xs.assign(cells.height, {cells.x, cells.br().x - 1});
  int top = cells.br().y, bottom = cells.y - 1, left = cells.br().x, right = cells.x - 1;
  for (int i = 0; i < cells.height; ++i) {
    const int y = cells.y + i;
    auto& [first, last] = region.xs[i];
    for (const cv::Point p : circles) {
      const double dy = y - p.y;
      if (dy * dy >= reach2) {
        first = 1;
        last = 0;
        break;
      }
      const double half = std::sqrt(reach2 - dy * dy);
      int a = std::max(first, static_cast<int>(std::floor(p.x - half)) - 1);
      int b = std::min(last, static_cast<int>(std::ceil(p.x + half)) + 1);
      while (a <= b && squaredDistance({a, y}, p) >= reach2) ++a;
      while (a <= b && squaredDistance({b, y}, p) >= reach2) --b;
      first = a;
      last = b;
      if (first > last) break;
    }
    if (first > last) continue;
    region.area += last - first + 1;
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, first);
    right = std::max(right, last);
  }
  if (region.area > 0) region.bounds = cv::Rect(left, top, right - left + 1, bottom - top + 1);
  return region;
}

// About how many cells of the region would lie far from a circle at `q`.
double cellsFarFrom(const Region& region, cv::Point2d q, double reach2) {
  if (region.area == 0) return 0;
  const int rows = region.bounds.height;
  const int every = std::max(1, rows / kScoredRows);
  double far = 0;
  for (int y = region.bounds.y; y < region.bounds.br().y; y += every) {
    const auto [first, last] = region.xs[y - region.cells.y];
    if (first > last) continue;
    double length = last - first + 1;
    const double dy = y - q.y;
    if (dy * dy < reach2) {
      const double half = std::sqrt(reach2 - dy * dy);
      const double nearFirst = std::max<double>(first, q.x - half);
      const double nearLast = std::min<double>(last + 1, q.x + half);
      length -= std::max(0.0, nearLast - nearFirst);
    }
    far += length * every;
  }
  return far;
}

struct Target {
  cv::Point densityCell;
  double votes = 0;  // about the votes its window counts
};

class WindowProof {
 public:
  WindowProof(const HoughEdges& edges, const HoughSettings& settings, std::vector<KnownEstimate>& known)
      : edges_(edges),
        known_(known),
        reach2_(reachOf(settings) * reachOf(settings)),
        cells_(centreCells(edges.size)),
        density_(estimateVoteDensity(edges, kDensityCell)),
        tried_(density_.cells.size(), CV_8UC1, cv::Scalar(0)) {
    voteBudget_ = std::max(kMinWindowVotes, density_.totalVotes * kWindowVoteShare);
  }

  bool run() {
    if (cells_.empty() || edges_.points.empty()) return false;
    for (int round = 0; round < kMaxRounds; ++round) {
      const Region region = regionNearAll(circles_, cells_, reach2_);
      if (!circles_.empty() && region.area == 0) return true;
      const bool searched = (searched_ & region.bounds) == region.bounds;
      if (!circles_.empty() && searched && allWithoutCircle(region)) return true;
      // A small region is counted exactly; a larger one only when no window
      // is left to shrink it.
      if (!circles_.empty() && !searched && region.area <= kSmallRegionCells && countExactly(region))
        continue;
      // First where the votes gather most, then where the circles are needed.
      const std::vector<Target> targets = round == 0 ? hottestTargets() : chooseTargets(region);
      if (targets.empty()) {
        if (circles_.empty() || searched || !countExactly(region)) return false;
        continue;
      }
      size_t centresFound = 0;
      for (const Target& t : targets) {
        if (!searchWindow(t, centresFound)) return false;
      }
      // Far from the circles found, not one candidate centre: a clean
      // photograph, whose few centres lie together. Looking further would
      // only cost.
      if (round > 0 && centresFound == 0) return false;
    }
    return false;
  }

 private:
  // Estimates a centre once; false when the budget is spent.
  std::optional<bool> givesCircle(cv::Point centre) {
    for (const KnownEstimate& k : known_)
      if (k.centre == centre) return k.circle.has_value();
    if (estimatesLeft_ == 0) return std::nullopt;
    --estimatesLeft_;
    const std::optional<EstimatedCircle> circle = estimateCircle(edges_, centre, scratch_);
    known_.push_back({centre, circle});
    if (circle) circles_.push_back(centre);
    return circle.has_value();
  }

  bool allWithoutCircle(const Region& region) {
    for (const HoughCentre& c : searchedCentres_) {
      if (!region.contains(c.cell)) continue;
      const std::optional<bool> circle = givesCircle(c.cell);
      if (!circle || *circle) return false;
    }
    return true;
  }

  // Counts the region's votes exactly and settles its centres, when the
  // budget allows. The region only shrinks from here on.
  bool countExactly(const Region& region) {
    const double votes = votesAround(region.bounds);
    if (votes > voteBudget_) return false;
    voteBudget_ -= votes;
    const cv::Rect window(region.bounds.x - 1, region.bounds.y - 1, region.bounds.width + 2,
                          region.bounds.height + 2);
    searchedCentres_ = centresIn(windowVotes(edges_, window), window, region.bounds, edges_);
    sortCentres(searchedCentres_);
    searched_ = region.bounds;
    // A circle found here keeps near all circles only the cells near it too.
    Region left = region;
    for (const HoughCentre& c : searchedCentres_) {
      if (!left.contains(c.cell)) continue;
      const std::optional<bool> circle = givesCircle(c.cell);
      if (!circle) return true;  // out of estimates: the next round decides
      if (*circle) left = regionNearAll(circles_, cells_, reach2_);
    }
    return true;
  }

  // About the votes in `area`, from the density map.
  double votesAround(const cv::Rect& area) const {
    const int size = density_.cellSize;
    const cv::Rect span(area.x / size, area.y / size, (area.br().x - 1) / size - area.x / size + 1,
                        (area.br().y - 1) / size - area.y / size + 1);
    const cv::Rect inside = span & cv::Rect(0, 0, density_.cells.cols, density_.cells.rows);
    if (inside.empty()) return 0;
    const double sum = cv::sum(density_.cells(inside))[0];
    return sum * area.area() / (static_cast<double>(inside.area()) * size * size);
  }

  cv::Rect windowArea(cv::Point densityCell) const {
    const int size = density_.cellSize;
    const cv::Rect area(densityCell.x * size - kWindowMargin, densityCell.y * size - kWindowMargin,
                        size + 2 * kWindowMargin, size + 2 * kWindowMargin);
    return area & cells_;
  }

  // The windows with the most votes, each far from the ones before it.
  std::vector<Target> hottestTargets() {
    std::vector<std::pair<float, cv::Point>> cells;
    for (int y = 0; y < density_.cells.rows; ++y) {
      for (int x = 0; x < density_.cells.cols; ++x) {
        const float votes = density_.cells.at<float>(y, x);
        if (votes > 0 && !tried_.at<uchar>(y, x)) cells.emplace_back(votes, cv::Point(x, y));
      }
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Target> chosen;
    std::vector<cv::Point> centres;
    for (const auto& [votes, cell] : cells) {
      if (static_cast<int>(chosen.size()) == kTargetsPerRound) break;
      const cv::Rect area = windowArea(cell);
      if (area.empty()) continue;
      const cv::Point centre(area.x + area.width / 2, area.y + area.height / 2);
      if (std::any_of(centres.begin(), centres.end(),
                      [&](cv::Point c) { return squaredDistance(c, centre) < reach2_; }))
        continue;
      const double cost = votesAround(area);
      if (cost > voteBudget_) break;
      voteBudget_ -= cost;
      chosen.push_back({cell, cost});
      centres.push_back(centre);
    }
    return chosen;
  }

  // Windows whose circles would leave the fewest cells near all circles:
  // each chosen as if the ones before it had given a circle.
  std::vector<Target> chooseTargets(const Region& start) {
    std::vector<Target> chosen;
    std::vector<cv::Point> assumed = circles_;
    Region region = start;
    // A grid of density cells, the last row and column included (the
    // corners are often the best places).
    const int rows = density_.cells.rows;
    const int cols = density_.cells.cols;
    const int every =
        std::max(1, static_cast<int>(std::ceil(std::sqrt(double(rows) * cols / kMaxScoredCells))));
    const double centreVotes = static_cast<double>(edges_.supportThreshold) * kDensityCell * kDensityCell;
    std::vector<int> xs, ys;
    for (int x = 0; x < cols; x += every) xs.push_back(x);
    if (xs.back() != cols - 1) xs.push_back(cols - 1);
    for (int y = 0; y < rows; y += every) ys.push_back(y);
    if (ys.back() != rows - 1) ys.push_back(rows - 1);
    while (static_cast<int>(chosen.size()) < kTargetsPerRound) {
      // Once the windows chosen would do if they all gave circles, the rest
      // stand in for those that give none.
      if (region.area == 0) {
        region = start;
        assumed = circles_;
      }
      // Cells far from wherever in the window its circle lies count first,
      // cells far from the window's middle break ties.
      std::pair<double, double> bestScore(0, 0);
      Target best;
      for (const int y : ys) {
        for (const int x : xs) {
          const cv::Point cell(x, y);
          const float votes = density_.cells.at<float>(cell);
          if (votes <= 0 || tried_.at<uchar>(cell)) continue;
          if (std::any_of(chosen.begin(), chosen.end(), [&](const Target& t) {
                return std::max(std::abs(t.densityCell.x - cell.x), std::abs(t.densityCell.y - cell.y)) <
                       kTargetSpacing;
              }))
            continue;
          const cv::Rect area = windowArea(cell);
          if (area.empty()) continue;
          const cv::Point2d centre(area.x + area.width * 0.5, area.y + area.height * 0.5);
          // A window whose cells hold fewer votes than a centre needs
          // seldom holds a centre.
          const double weight = std::min(1.0, votes / centreVotes);
          const double sure = std::sqrt(reach2_) + std::hypot(area.width, area.height) * 0.5;
          const std::pair<double, double> score(cellsFarFrom(region, centre, sure * sure) * weight,
                                                cellsFarFrom(region, centre, reach2_) * weight);
          if (score > bestScore) {
            bestScore = score;
            best = {cell, votesAround(area)};
          }
        }
      }
      if (bestScore.second <= 0 || best.votes > voteBudget_) break;
      voteBudget_ -= best.votes;
      chosen.push_back(best);
      const cv::Rect area = windowArea(best.densityCell);
      assumed.emplace_back(area.x + area.width / 2, area.y + area.height / 2);
      region = regionNearAll(assumed, cells_, reach2_);
    }
    return chosen;
  }

  // Counts a window and estimates its best centres until one gives a
  // circle; adds the centres it holds to `centresFound`. False when the
  // estimates are spent.
  bool searchWindow(const Target& target, size_t& centresFound) {
    tried_.at<uchar>(target.densityCell) = 1;
    const cv::Rect area = windowArea(target.densityCell);
    const cv::Rect window(area.x - 1, area.y - 1, area.width + 2, area.height + 2);
    std::vector<HoughCentre> centres = centresIn(windowVotes(edges_, window), window, area, edges_);
    sortCentres(centres);
    centresFound += centres.size();
    int tries = 0;
    for (const HoughCentre& c : centres) {
      if (tries++ == kEstimatesPerWindow) break;
      const std::optional<bool> circle = givesCircle(c.cell);
      if (!circle) return false;
      if (*circle) break;
    }
    return true;
  }

  const HoughEdges& edges_;
  std::vector<KnownEstimate>& known_;
  const double reach2_;
  const cv::Rect cells_;
  const VoteDensity density_;
  cv::Mat tried_;  // density cells whose window was counted
  double voteBudget_ = 0;
  int estimatesLeft_ = kWindowProofEstimates;
  EstimateScratch scratch_;
  std::vector<cv::Point> circles_;  // centres shown to give a circle
  cv::Rect searched_;               // where every centre is known
  std::vector<HoughCentre> searchedCentres_;
};

}  // namespace

bool provesNoSingleCircle(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                          const HoughSettings& settings, std::vector<KnownEstimate>& known) {
  const double reach2 = reachOf(settings) * reachOf(settings);
  enum class State : char { unknown, circle, none };
  std::vector<State> state(centres.size(), State::unknown);
  // Estimates made before (by the window proof) are taken as they are.
  const std::vector<const KnownEstimate*> made = findKnown(centres, known);
  for (size_t i = 0; i < centres.size(); ++i) {
    if (made[i]) state[i] = made[i]->circle ? State::circle : State::none;
  }
  std::vector<cv::Point> circleCentres;
  for (size_t i = 0; i < centres.size(); ++i)
    if (state[i] == State::circle) circleCentres.push_back(centres[i]);
  const auto far = [&](cv::Point a, cv::Point b) { return squaredDistance(a, b) >= reach2; };
  const auto covered = [&](cv::Point c) {
    return std::any_of(circleCentres.begin(), circleCentres.end(), [&](cv::Point p) { return far(c, p); });
  };

  EstimateScratch scratch;
  int budget = kListProofEstimates;
  const auto estimate = [&](size_t i) {
    --budget;
    const std::optional<EstimatedCircle> circle = estimateCircle(edges, centres[i], scratch);
    known.push_back({centres[i], circle});
    state[i] = circle ? State::circle : State::none;
    if (circle) circleCentres.push_back(centres[i]);
    return circle.has_value();
  };
  // Finds a circle far from `target` among the centres not yet estimated.
  const auto coverFrom = [&](cv::Point target) {
    for (size_t j = 0; j < centres.size() && budget > 0; ++j) {
      if (state[j] == State::unknown && far(centres[j], target) && estimate(j)) return true;
    }
    return false;
  };

  for (size_t i = 0; i < centres.size(); ++i) {
    if (state[i] == State::none || covered(centres[i])) continue;
    if (coverFrom(centres[i])) continue;
    // Nothing far from this centre gives a circle: it must give none itself.
    if (state[i] == State::circle || budget == 0 || estimate(i)) return false;
  }
  for (size_t k = 0; k < circleCentres.size(); ++k) {
    if (!covered(circleCentres[k]) && !coverFrom(circleCentres[k])) return false;
  }
  // With no circle at all, every centre was estimated: the list is empty.
  return true;
}

bool provesNoSingleCircleFromWindows(const HoughEdges& edges, const HoughSettings& settings,
                                     std::vector<KnownEstimate>& known) {
  return WindowProof(edges, settings, known).run();
}

bool windowsPayOff(const HoughEdges& edges) {
  return 2.0 * edges.points.size() * edges.maxRadius >= kMinStepsForWindows;  // every walk at its longest
}
