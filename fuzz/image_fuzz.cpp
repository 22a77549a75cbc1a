// libFuzzer target: any bytes as an image file, decoded and run through both
// programs' pipelines with the dumps off and on (see image_case.h).
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <opencv2/core/utility.hpp>
#include <string>
#include <system_error>

#include "image_case.h"
#include "opencv_settings.h"

namespace fs = std::filesystem;

namespace {

fs::path scratchDir;

void removeScratchDir() {
  std::error_code ignored;
  fs::remove_all(scratchDir, ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** argv) {
  // The reading function refuses a declared size above this limit before
  // decoding. OpenCV keeps its own limit as well, read once when the library
  // is loaded: with a shared OpenCV the process starts again with it, for
  // headers whose size only the decoder finds.
  if (std::getenv(kPixelLimitVariable) == nullptr) {
    setenv(kPixelLimitVariable, std::to_string(kFuzzMaxPixels).c_str(), 1);
    execv("/proc/self/exe", *argv);
    // Only reached when the exec failed: the case still skips large photos.
  }
  cv::setNumThreads(1);  // one core for one fuzzing process

  std::string pattern = (fs::temp_directory_path() / "image_fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  scratchDir = pattern;
  std::atexit(removeScratchDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ImageCaseResult result = runImageCase(data, size, scratchDir);
  if (!result.fault.empty()) {
    // Through the sanitizers' report channel, which stays open when libFuzzer
    // silences the target's standard error (-close_fd_mask=2).
    __sanitizer_report_error_summary(("image_fuzz: " + result.fault).c_str());
    std::abort();
  }
  return 0;
}
