#include "opencv_settings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <string>

#include "photo_reader.h"
#include "run_error.h"

namespace {

constexpr const char* kThreadsVariable = "OPENCV_FOR_THREADS_NUM";
constexpr int kMaxSettingDigits = 18;  // fits in 64 bits

// Settings that OpenCV reads while it is being loaded, before main: a value
// it cannot read ends the process there with an uncaught exception.
constexpr const char* kLoadTimeNumbers[] = {
    kPixelLimitVariable,
    "OPENCV_IO_MAX_IMAGE_WIDTH",
    "OPENCV_IO_MAX_IMAGE_HEIGHT",
    "OPENCV_IO_MAX_IMAGE_PARAMS",
    "OPENCV_IMGCODECS_WEBP_MAX_FILE_SIZE",
    "OPENCV_THREAD_POOL_ACTIVE_WAIT_PAUSE_LIMIT",
    "OPENCV_THREAD_POOL_ACTIVE_WAIT_WORKER",
    "OPENCV_THREAD_POOL_ACTIVE_WAIT_MAIN",
    "OPENCV_THREAD_POOL_ACTIVE_WAIT_THREADS_LIMIT",
    "OPENCV_KMEANS_PARALLEL_GRANULARITY",
    "OPENCV_TRACE_DEPTH_OPENCV",
    "OPENCV_TRACE_MAX_CHILDREN_OPENCV",
    "OPENCV_TRACE_MAX_CHILDREN",
};
constexpr const char* kLoadTimeSwitches[] = {
    "OPENCV_DUMP_ERRORS",       "OPENCV_SETUP_TERMINATE_HANDLER", "OPENCV_BUFFER_AREA_ALWAYS_SAFE",
    "OPENCV_TRACE_SYNC_OPENCL", "OPENCV_TRACE_ITT_PARENT",
};

bool parseSwitch(const std::string& text) {
  for (const char* word : {"1", "True", "true", "TRUE", "0", "False", "false", "FALSE"}) {
    if (text == word) return true;
  }
  return false;
}

std::string unreadable(const char* name, const char* value) {
  return std::string("environment variable ") + name + ": unreadable value '" + displayName(value) + "'";
}

// The first load-time setting found unreadable, reported once main runs.
// A plain pointer: it is set before any C++ object of ours is constructed.
const char* gUnreadableSetting = nullptr;

// Runs before OpenCV's own initialisers when OpenCV is linked statically (a
// low constructor priority sorts first). An unreadable load-time setting is
// taken away so that OpenCV starts with its default, and the run then ends
// with an error line instead of an abort. OpenCV's pixel limit becomes ours
// unless the user set one, backing up the check of the declared size. With a
// shared OpenCV this comes too late, and only our own checks apply.
__attribute__((constructor(101))) void screenLoadTimeSettings() {
  for (const char* name : kLoadTimeNumbers) {
    const char* value = std::getenv(name);
    std::uint64_t number = 0;
    if (value == nullptr || parseOpenCvSetting(value, number)) continue;
    if (gUnreadableSetting == nullptr) gUnreadableSetting = strdup(unreadable(name, value).c_str());
    unsetenv(name);
  }
  for (const char* name : kLoadTimeSwitches) {
    const char* value = std::getenv(name);
    if (value == nullptr || parseSwitch(value)) continue;
    if (gUnreadableSetting == nullptr) gUnreadableSetting = strdup(unreadable(name, value).c_str());
    unsetenv(name);
  }
  setenv(kPixelLimitVariable, std::to_string(kDefaultPixelLimit).c_str(), 0);
}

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

std::uint64_t readOpenCvSetting(const char* name, std::uint64_t fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr) return fallback;
  std::uint64_t value = 0;
  if (!parseOpenCvSetting(text, value)) throw RunError(unreadable(name, text));
  return value;
}

void applyOpenCvSettings() {
  if (gUnreadableSetting != nullptr) throw RunError(gUnreadableSetting);
  cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);

  // OpenCV would throw from deep inside its first parallel loop on a value
  // it cannot read; check it here, where the run can still say so.
  readOpenCvSetting(kThreadsVariable, 0);
  const int cpus = std::max(1, cv::getNumberOfCPUs());
  if (cv::getNumThreads() > cpus) cv::setNumThreads(cpus);

  pixelLimit();  // refuses an unreadable limit before any file is read
}
