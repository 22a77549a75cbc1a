// OpenCV's own environment variables, as the programs let them act.
#pragma once

#include <cstdint>

// The variable that sets the largest photograph read, in pixels.
constexpr const char* kPixelLimitVariable = "OPENCV_IO_MAX_IMAGE_PIXELS";

// Reads `text` the way OpenCV reads its numeric settings: digits, then
// nothing, "KB" or "MB" (also Kb, kb, Mb, mb). False when it cannot.
bool parseOpenCvSetting(const char* text, std::uint64_t& value);

// The numeric setting `name` from the environment, or `fallback` when it is
// not set. Throws RunError when it is set but cannot be read.
std::uint64_t readOpenCvSetting(const char* name, std::uint64_t fallback);

// Before a run: OpenCV logs nothing, and its worker threads never outnumber
// the CPUs whatever OPENCV_FOR_THREADS_NUM asks. Throws RunError when
// OPENCV_FOR_THREADS_NUM or OPENCV_IO_MAX_IMAGE_PIXELS cannot be read.
void applyOpenCvSettings();
