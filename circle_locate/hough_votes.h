// The votes of the Hough gradient method: every edge point walks from itself
// along its gradient, both ways, one step at a time, until the map's border
// or the largest radius, and each step is a vote for the cell it lands in.
// Votes are counted exactly for any window of cells, without the whole map:
// a walk is a fixed-point line, so the steps that land in a window follow
// from its start and its step.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "hough_edges.h"

class Progress;

// The exact votes of the cells of `window` (image coordinates; cells outside
// the image hold 0), as CV_32S of the window's size. Spread over the cores
// when the edge points are many.
cv::Mat windowVotes(const HoughEdges& edges, const cv::Rect& window);

// The same for each of `windows`, the windows shared out among the cores,
// each counted whole on one: the few windows of a round are worth sharing
// where their edge points are too few to be.
std::vector<cv::Mat> windowsVotes(const HoughEdges& edges, const std::vector<cv::Rect>& windows);

// A walk lands in a cell at most twice each way, so this many edge points
// give no cell more votes than 16 bits hold.
constexpr size_t kMostPointsFor16BitVotes = 65535 / 4;

// The counts a map of the votes of `points` edge points takes: 16-bit where
// they hold them (half the memory the walks land in), else 32-bit.
inline int voteCountType(size_t points) { return points <= kMostPointsFor16BitVotes ? CV_16UC1 : CV_32SC1; }

// The same, from the edge points [begin, end) only, added to `votes`
// (CV_32S, or CV_16U for at most kMostPointsFor16BitVotes points: half the
// memory to walk over).
void addWindowVotes(const HoughEdges& edges, const cv::Rect& window, size_t begin, size_t end,
                    cv::Mat& votes);

// How many cores share the edge points when each takes `pointsPerShare` of
// them or more.
int voteShares(const HoughEdges& edges, size_t pointsPerShare);

// The votes of `window`, the edge points shared out among the cores as
// voteShares says: each core counts its share into a map of its own (16-bit
// when the share is small enough for them) and the maps are added up
// (counts add up the same in any order). CV_16U when all the points
// together are few enough for 16 bits, else CV_32S. Tells `progress` of
// each share counted.
cv::Mat sharedVotes(const HoughEdges& edges, const cv::Rect& window, size_t pointsPerShare,
                    Progress* progress = nullptr);

// Where the votes gather, roughly: a map of cells `cellSize` pixels wide
// holding the votes of a sample of the edge points, counted every few
// steps. Only ever used to choose where to count exactly.
struct VoteDensity {
  int cellSize = 1;
  cv::Mat cells;          // CV_32F, about the votes of each cell of the whole map
  double totalVotes = 0;  // about the votes of the whole map
};

VoteDensity estimateVoteDensity(const HoughEdges& edges, int cellSize);

// About the votes of the whole map: every walk's exact length inside the
// image, or that of every so many walks when there are more than
// `sampledWalks`.
double estimateTotalVotes(const HoughEdges& edges, size_t sampledWalks);
