// Proofs that cv::HoughCircles' list does not hold exactly one circle, from
// some of the radius estimates. The list's first circle G ranks before every
// other circle (most support, then the larger radius, the smaller x, the
// smaller y), and when the list holds G alone, every other circle was
// dropped for lying closer than the minimum distance to G. So if G was
// estimated it is the best circle estimated, and if not, it lies within
// reach of every circle estimated: in the region near all of them. Once
// every candidate centre of that region is estimated, a best circle outside
// it (far from some estimated circle) proves that the list holds no single
// circle. Circles behind the best one change nothing; one ahead of it in the
// region becomes the best and needs a circle far from it in turn. Where
// every circle lies near the best one instead, the proof over the whole list
// can show that the list holds that circle alone.
#pragma once

#include <optional>
#include <vector>

#include "hough_edges.h"
#include "hough_radius.h"

class Progress;

// What the proof over the whole list of candidate centres shows.
struct ListProof {
  bool noSingleCircle = false;          // the list holds no circle, or two or more
  std::optional<cv::Vec3f> onlyCircle;  // else, when shown: the list's only circle
  long long passes = 0;                 // over the edge points: the estimates and support bounds it made
};

// With the whole list of candidate centres (most votes first): a first
// circle, a circle far from the best one, a few circles far from the
// region's strongest centres (which narrow it), then every candidate centre
// of the region, the strongest first. Where every circle found lies near
// the best one, the others are settled around it: once none can rank before
// it, the list holds it alone unless a candidate centre apart from it gives
// a circle. Gives up when that would take more than a share of the
// estimates the whole list takes. Every estimate made is added to `known`,
// for the whole list to reuse. `progress` is told how far the region is
// settled.
ListProof proveFromList(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                        const HoughSettings& settings, std::vector<KnownEstimate>& known,
                        Progress* progress = nullptr);

// Without the list: circles are found among the candidate centres of a few
// windows, whose votes are counted exactly, until few cells of the map are
// near all of them; those cells' votes are counted exactly too, and every
// candidate centre among them is estimated. `known` may hold estimates of
// candidate centres only; every estimate made is added to it. Costs a small
// part of what the whole list of candidate centres costs, and gives up when
// it cannot decide.
bool provesNoSingleCircleFromWindows(const HoughEdges& edges, const HoughSettings& settings,
                                     std::vector<KnownEstimate>& known);

// The most support (edge points of the best ring) that the estimate of any
// cell of `cells` can have, from one pass over the edge points: a candidate
// centre that cannot rank before the best circle needs no estimate.
int supportBound(const HoughEdges& edges, const cv::Rect& cells);
// The same with buffers reused from one bound to the next. Only bounds of
// `mattersFrom` or more are exact: a lower one comes back as some bound
// below `mattersFrom` (often sooner).
int supportBound(const HoughEdges& edges, const cv::Rect& cells, EstimateScratch& scratch,
                 int mattersFrom = 0);

// False when counting every vote costs so little that looking for windows
// would cost more than it saves (small photographs).
bool windowsPayOff(const HoughEdges& edges);
