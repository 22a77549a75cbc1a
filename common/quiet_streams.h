// OpenCV writes its log lines and some decoder complaints to std::cout and
// std::cerr, with its build folder and source lines in them; the programs
// speak only through stdio. While one of these lives, both C++ streams drop
// what they are given.
#pragma once

#include <iostream>

class QuietStreams {
 public:
  QuietStreams() : out_(std::cout.rdbuf(nullptr)), err_(std::cerr.rdbuf(nullptr)) {}
  ~QuietStreams() {
    std::cout.rdbuf(out_);
    std::cerr.rdbuf(err_);
  }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;

 private:
  std::streambuf* out_;
  std::streambuf* err_;
};
