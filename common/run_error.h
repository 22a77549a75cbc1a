// A failure that ends a run with the processing-error status: its text is
// the whole message after "error: ", already naming the file concerned.
#pragma once

#include <stdexcept>
#include <string>

class RunError : public std::runtime_error {
 public:
  explicit RunError(const std::string& message) : std::runtime_error(message) {}
};
