// A line on standard error that tells how far a long step has come: the
// step, how many of how many, the percentage and the time left, redrawn in
// place a few times a second and erased when the step ends. Only when
// standard error is a terminal, and only for steps with much work to do:
// scripts and short steps see nothing.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>

// Steps that cost less than this (about a quarter of a second on a PC) show
// no progress.
constexpr double kShownWork = 2.5e8;

class Progress {
 public:
  // `program` starts the line, e.g. "circle_locate".
  explicit Progress(std::string program);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // Begins a step of `total` units, e.g. "estimating radii"; `work` is
  // what the step costs in all, in about a nanosecond each: steps below
  // kShownWork show nothing.
  void startStep(const char* step, size_t total, double work);
  // `count` more units done; from any thread.
  void advance(size_t count = 1);
  // Erases the line, if one was drawn.
  void finishStep();

 private:
  using Clock = std::chrono::steady_clock;
  void draw(size_t done);

  std::string program_;
  bool terminal_ = false;
  bool shown_ = false;  // this step draws
  const char* step_ = "";
  size_t total_ = 0;
  std::atomic<size_t> done_{0};
  std::atomic<long long> nextDraw_{0};  // Clock ticks
  Clock::time_point started_;
  std::mutex drawing_;
  bool drawn_ = false;
};
