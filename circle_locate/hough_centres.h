// Candidate centres of the Hough gradient method: cells with more votes than
// the threshold that are local maxima (strictly above the left and upper
// neighbours, at least equal to the right and lower ones), in rows and
// columns 1 and up. The whole list puts the most votes first, equal votes
// in raster order.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "hough_edges.h"

class Progress;

struct HoughCentre {
  cv::Point cell;
  int votes = 0;
};

// The candidate centres among the cells of `area`, from the votes of
// `window` (`votes`, CV_32S or CV_16U), which must hold `area` and its four
// neighbours. In raster order.
std::vector<HoughCentre> centresIn(const cv::Mat& votes, const cv::Rect& window, const cv::Rect& area,
                                   const HoughEdges& edges);

// The window centresIn needs for `area`: its cells and a cell more all
// around.
cv::Rect windowAround(const cv::Rect& area);

// The cells where a candidate centre can lie in a map of `size`.
cv::Rect centreCells(cv::Size size);

// Most votes first, then raster order.
void sortCentres(std::vector<HoughCentre>& centres);

// Every candidate centre, in that order: the votes are counted band by band,
// so only a band of the map is held at a time, one per core.
std::vector<cv::Point> allCentres(const HoughEdges& edges, Progress* progress = nullptr);
