#include "hough_centres.h"

#include <algorithm>

#include "hough_votes.h"
#include "progress.h"

namespace {

// A band holds about this many cells: small enough to stay in the
// processor's cache while the walks that cross it vote.
constexpr int kBandCells = 1 << 18;
constexpr int kMinBandRows = 4;
constexpr int kBandsPerThread = 4;

}  // namespace

cv::Rect centreCells(cv::Size size) {
  // Row and column 0 are never looked at; the last row and column hold no
  // vote, as the walks end inside the image.
  return cv::Rect(1, 1, std::max(0, size.width - 1), std::max(0, size.height - 1));
}

std::vector<HoughCentre> centresIn(const cv::Mat& votes, const cv::Rect& window, const cv::Rect& area,
                                   const HoughEdges& edges) {
  const cv::Rect cells = area & centreCells(edges.size);
  if (cells.empty()) return {};
  CV_Assert((cells & window) == cells && cells.x > window.x && cells.y > window.y &&
            cells.br().x < window.br().x && cells.br().y < window.br().y);
  std::vector<HoughCentre> found;
  const int threshold = edges.supportThreshold;
  for (int y = cells.y; y < cells.y + cells.height; ++y) {
    const int* above = votes.ptr<int>(y - 1 - window.y) - window.x;
    const int* row = votes.ptr<int>(y - window.y) - window.x;
    const int* below = votes.ptr<int>(y + 1 - window.y) - window.x;
    for (int x = cells.x; x < cells.x + cells.width; ++x) {
      const int v = row[x];
      if (v > threshold && v > row[x - 1] && v >= row[x + 1] && v > above[x] && v >= below[x])
        found.push_back({cv::Point(x, y), v});
    }
  }
  return found;
}

void sortCentres(std::vector<HoughCentre>& centres) {
  std::sort(centres.begin(), centres.end(), [](const HoughCentre& a, const HoughCentre& b) {
    if (a.votes != b.votes) return a.votes > b.votes;
    return a.cell.y != b.cell.y ? a.cell.y < b.cell.y : a.cell.x < b.cell.x;
  });
}

std::vector<cv::Point> allCentres(const HoughEdges& edges, Progress* progress) {
  const cv::Rect cells = centreCells(edges.size);
  if (cells.empty() || edges.points.empty()) return {};
  // Enough bands for every core to take several, even on a small photograph.
  const int spread =
      (cells.height + kBandsPerThread * cv::getNumThreads() - 1) / (kBandsPerThread * cv::getNumThreads());
  const int bandRows = std::max(kMinBandRows, std::min(spread, kBandCells / (cells.width + 2)));
  const int bands = (cells.height + bandRows - 1) / bandRows;
  // Every edge point walks both ways, at most across the image.
  if (progress)
    progress->startStep("counting votes", static_cast<size_t>(bands),
                        2.0 * edges.points.size() * edges.maxRadius);

  std::vector<std::vector<HoughCentre>> found(bands);
  cv::parallel_for_(cv::Range(0, bands), [&](const cv::Range& range) {
    cv::Mat votes;
    for (int b = range.start; b < range.end; ++b) {
      const int top = cells.y + b * bandRows;
      const cv::Rect band(cells.x, top, cells.width, std::min(bandRows, cells.br().y - top));
      // The band's cells and their neighbours all around.
      const cv::Rect window(band.x - 1, band.y - 1, band.width + 2, band.height + 2);
      votes.create(window.size(), CV_32SC1);
      votes.setTo(cv::Scalar::all(0));
      addWindowVotes(edges, window, 0, edges.points.size(), votes);
      found[b] = centresIn(votes, window, band, edges);
      if (progress) progress->advance();
    }
  });
  if (progress) progress->finishStep();

  std::vector<HoughCentre> all;
  for (const std::vector<HoughCentre>& band : found) all.insert(all.end(), band.begin(), band.end());
  sortCentres(all);
  std::vector<cv::Point> centres;
  centres.reserve(all.size());
  for (const HoughCentre& c : all) centres.push_back(c.cell);
  return centres;
}
