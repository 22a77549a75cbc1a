/*
 * Draws and erases the line that progress.h describes. startStep resets the count and sets the
 * first redraw time. advance may run on many threads: it adds to done_ atomically, and once that
 * time has passed only the thread that wins try_lock redraws. finishStep erases a drawn line and
 * pushes nextDraw_ to the clock's maximum, so later advance calls return before locking.
 */
#include "progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {

// A shown line is redrawn this often.
constexpr std::chrono::milliseconds kRedraw(200);

// Rounds up: 59.2 s becomes 60, shown as "1 min 00 s left"; 3725 s gives "1 h 02 min left".
std::string timeLeft(double seconds) {
  const long long whole = static_cast<long long>(std::ceil(seconds));
  char text[64];
  if (whole < 60) {
    std::snprintf(text, sizeof text, "%lld s left", whole);
  } else if (whole < 3600) {
    std::snprintf(text, sizeof text, "%lld min %02lld s left", whole / 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld h %02lld min left", whole / 3600, whole % 3600 / 60);
  }
  return text;
}

}  // namespace

Progress::Progress(std::string program)
    : program_(std::move(program)), terminal_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { finishStep(); }

void Progress::startStep(const char* step, size_t total, double work) {
  finishStep();
  step_ = step;
  total_ = total;
  done_ = 0;
  started_ = Clock::now();
  shown_ = terminal_ && work >= kShownWork;
  if (!shown_) return;
  const std::lock_guard<std::mutex> lock(drawing_);
  nextDraw_ = (started_ + kRedraw).time_since_epoch().count();
  draw(0);
}

void Progress::advance(size_t count) {
  const size_t done = done_ += count;
  if (!shown_ || Clock::now().time_since_epoch().count() < nextDraw_.load(std::memory_order_relaxed)) return;
  // One thread draws; the others go on with their work.
  std::unique_lock<std::mutex> lock(drawing_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // Moved before drawing, so threads that check it meanwhile return without trying the lock.
  nextDraw_ = (Clock::now() + kRedraw).time_since_epoch().count();
  draw(done);
}

void Progress::draw(size_t done) {
  const double elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
  const double share = total_ > 0 ? static_cast<double>(done) / total_ : 1.0;
  // Extrapolates the rate so far: 10 of 40 units in 5 s leaves 5 * 30 / 10 = 15 s; nothing is
  // shown before the first unit.
  const std::string left = done > 0 ? ", about " + timeLeft(elapsed * (total_ - done) / done) : "";
  // \r and "erase to the end of the line": the line is redrawn in place.
  std::fprintf(stderr, "\r%s: %s: %zu of %zu (%.0f%%)%s\033[K", program_.c_str(), step_, done, total_,
               100.0 * share, left.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::finishStep() {
  const std::lock_guard<std::mutex> lock(drawing_);
  if (drawn_) {
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
  }
  drawn_ = false;
  nextDraw_ = Clock::time_point::max().time_since_epoch().count();
}
