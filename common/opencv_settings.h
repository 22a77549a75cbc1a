// OpenCV's own environment variables, as the programs let them act.
#pragma once

#include <cstdint>

// Reads `text` the way OpenCV reads its numeric settings: digits, then
// nothing, "KB" or "MB" (also Kb, kb, Mb, mb). False when it cannot.
bool parseOpenCvSetting(const char* text, std::uint64_t& value);

// Before a run: OpenCV logs nothing, and its worker threads never outnumber
// the CPUs whatever OPENCV_FOR_THREADS_NUM asks. Throws RunError when
// OPENCV_FOR_THREADS_NUM or OPENCV_IO_MAX_IMAGE_PIXELS cannot be read.
void applyOpenCvSettings();
