#include "opencv_settings.h"

#include <algorithm>
#include <cstdlib>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <string>

#include "photo_reader.h"
#include "run_error.h"

namespace {

constexpr const char* kThreadsVariable = "OPENCV_FOR_THREADS_NUM";
constexpr int kMaxSettingDigits = 18;  // fits in 64 bits

}  // namespace

bool parseOpenCvSetting(const char* text, std::uint64_t& value) {
  const char* digitsEnd = text;
  while (*digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
  if (digitsEnd == text || digitsEnd - text > kMaxSettingDigits) return false;
  value = std::strtoull(std::string(text, digitsEnd).c_str(), nullptr, 10);
  const std::string suffix(digitsEnd);
  if (suffix.empty()) return true;
  if (suffix == "KB" || suffix == "Kb" || suffix == "kb") {
    value *= 1024;
    return true;
  }
  if (suffix == "MB" || suffix == "Mb" || suffix == "mb") {
    value *= 1024 * 1024;
    return true;
  }
  return false;
}

void applyOpenCvSettings() {
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  // OpenCV would throw from deep inside its first parallel loop on a value
  // it cannot read; check it here, where the run can still say so.
  if (const char* text = std::getenv(kThreadsVariable)) {
    std::uint64_t threads = 0;
    if (!parseOpenCvSetting(text, threads)) {
      throw RunError(std::string(kThreadsVariable) + " is not a number of threads: '" + displayName(text) +
                     "'");
    }
  }
  const int cpus = std::max(1, cv::getNumberOfCPUs());
  if (cv::getNumThreads() > cpus) cv::setNumThreads(cpus);

  pixelLimit();  // refuses an unreadable limit before any file is read
}
