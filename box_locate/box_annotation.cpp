#include "box_annotation.h"

#include <opencv2/imgproc.hpp>

BoxLabels formatBoxLabels(const cv::RotatedRect& box) {
  // cv::format sizes its buffer to the text, so no value can overrun it.
  return {cv::format("center: (%3.2f, %3.2f)", static_cast<double>(box.center.x),
                     static_cast<double>(box.center.y)),
          cv::format("size: (%3.2f, %3.2f)", static_cast<double>(box.size.width),
                     static_cast<double>(box.size.height)),
          cv::format("angle: (%3.2f)", static_cast<double>(box.angle))};
}

void drawBoxAnnotation(cv::Mat& canvas, const cv::RotatedRect& box) {
  const cv::Scalar outlineColour(0, 255, 0);
  cv::Point2f corners[4];
  box.points(corners);
  for (int i = 0; i < 4; ++i) {
    cv::line(canvas, corners[i], corners[(i + 1) % 4], outlineColour, 1, cv::LINE_8, 0);
  }

  // Labels go on after the outline so that the text stays readable over it.
  const cv::Scalar labelColour(0, 0, 255);
  const BoxLabels labels = formatBoxLabels(box);
  const auto putLabel = [&](const std::string& text, cv::Point origin) {
    cv::putText(canvas, text, origin, cv::FONT_HERSHEY_SIMPLEX, 0.5, labelColour, 1, cv::LINE_8, false);
  };
  putLabel(labels.center, cv::Point(10, 20));
  putLabel(labels.size, cv::Point(10, 40));
  putLabel(labels.angle, cv::Point(10, 60));
}
