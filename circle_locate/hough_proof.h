// Proofs that cv::HoughCircles' list does not hold exactly one circle, from a
// few radius estimates. The list's first circle T comes from some candidate
// centre. If every candidate centre that may give a circle lies at least the
// minimum distance from some estimated circle p, then p is either kept or
// dropped for a kept circle other than T: the list holds two circles at
// least. So it is enough that every candidate centre is far from an
// estimated circle, or shown to give no circle itself.
#pragma once

#include <vector>

#include "hough_edges.h"
#include "hough_radius.h"

// With the whole list of candidate centres (best first): each centre, best
// first, is covered by a circle far from it (the best centres far from it
// are estimated until one gives a circle) or, when none far from it does,
// shown to give no circle itself; the estimated circles need such a partner
// too. Every estimate made is added to `known`.
bool provesNoSingleCircle(const HoughEdges& edges, const std::vector<cv::Point>& centres,
                          const HoughSettings& settings, std::vector<KnownEstimate>& known);

// Without the list: circles are found among the candidate centres of a few
// windows, whose votes are counted exactly, until no cell of the map is
// near all of them; where some cells still are, their votes are counted
// exactly too, and every candidate centre among them must give no circle.
// Every estimate made is added to `known`. Costs a small part of what the
// whole list of candidate centres costs, and gives up when it cannot decide.
bool provesNoSingleCircleFromWindows(const HoughEdges& edges, const HoughSettings& settings,
                                     std::vector<KnownEstimate>& known);

// False when counting every vote costs so little that looking for windows
// would cost more than it saves (small photographs).
bool windowsPayOff(const HoughEdges& edges);
