// Writing a file so that its name only ever holds a complete version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes all of `bytes` to `fd`, resuming after interruptions and partial
// writes. Returns 0, or the errno of the write that failed.
int writeAll(int fd, const std::vector<std::uint8_t>& bytes);

// Writes `bytes` to a new temporary file in the folder of `path`, then
// renames it onto `path`: a reader, a second run or a crash never sees a
// partly written file under that name, and a symbolic link at `path` is
// replaced, never followed. Returns an empty string on success, otherwise
// why it failed; the temporary file is then gone.
std::string replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

// From now on, SIGINT, SIGTERM and SIGHUP first remove the temporary file of
// a replaceFile that is under way, then end the process as they would have.
void removeTemporaryFileOnSignals();
