// The votes of the Hough gradient method: every edge point walks from itself
// along its gradient, both ways, one step at a time, until the map's border
// or the largest radius, and each step is a vote for the cell it lands in.
// Votes are counted exactly for any window of cells, without the whole map:
// a walk is a fixed-point line, so the steps that land in a window follow
// from its start and its step.
#pragma once

#include <opencv2/core.hpp>

#include "hough_edges.h"

// The exact votes of the cells of `window` (image coordinates; cells outside
// the image hold 0), as CV_32S of the window's size. Spread over the cores
// when the edge points are many.
cv::Mat windowVotes(const HoughEdges& edges, const cv::Rect& window);

// A walk lands in a cell at most twice each way, so this many edge points
// give no cell more votes than 16 bits hold.
constexpr size_t kMostPointsFor16BitVotes = 65535 / 4;

// The same, from the edge points [begin, end) only, added to `votes`
// (CV_32S, or CV_16U for at most kMostPointsFor16BitVotes points: half the
// memory to walk over).
void addWindowVotes(const HoughEdges& edges, const cv::Rect& window, size_t begin, size_t end,
                    cv::Mat& votes);

// Where the votes gather, roughly: a map of cells `cellSize` pixels wide
// holding the votes of a sample of the edge points, counted every few
// steps. Only ever used to choose where to count exactly.
struct VoteDensity {
  int cellSize = 1;
  cv::Mat cells;          // CV_32F, about the votes of each cell of the whole map
  double totalVotes = 0;  // about the votes of the whole map
};

VoteDensity estimateVoteDensity(const HoughEdges& edges, int cellSize);
