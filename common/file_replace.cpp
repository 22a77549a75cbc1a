#include "file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the temporary name within the file system's 255-byte name limit
// while it still shows which file it becomes.
constexpr std::size_t kMaxNameStemBytes = 200;

// The temporary file being written, for the signal handler; lock-free, so
// reading it there is safe.
std::atomic<const char*> gTemporaryFile{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

void removeTemporaryFileAndDie(int signal) {
  if (const char* path = gTemporaryFile.load()) unlink(path);
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Publishes the temporary file's name while it exists.
class TemporaryFileGuard {
 public:
  explicit TemporaryFileGuard(const std::string& path) { gTemporaryFile.store(path.c_str()); }
  ~TemporaryFileGuard() { gTemporaryFile.store(nullptr); }
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;
};

mode_t creationMode() {
  // What open() would have given the file: 0666 less the umask.
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

}  // namespace

int writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    if (put == 0) return ENOSPC;  // no progress, no error: the device is full
    written += static_cast<std::size_t>(put);
  }
  return 0;
}

std::string replaceFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temporary = folder + "." + name.substr(0, kMaxNameStemBytes) + ".XXXXXX";

  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  const TemporaryFileGuard guard(temporary);
  const auto fail = [&](int error) {
    unlink(temporary.c_str());
    return std::string(std::strerror(error));
  };
  if (fchmod(fd, creationMode()) != 0) {
    const int error = errno;
    close(fd);
    return fail(error);
  }
  if (const int error = writeAll(fd, bytes); error != 0) {
    close(fd);
    return fail(error);
  }
  if (close(fd) != 0) return fail(errno);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
  return "";
}

void removeTemporaryFileOnSignals() {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore stays ignored.
    if (std::signal(signal, removeTemporaryFileAndDie) == SIG_IGN) std::signal(signal, SIG_IGN);
  }
}
