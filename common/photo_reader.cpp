#include "photo_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

#include "file_replace.h"
#include "opencv_settings.h"
#include "photo_file.h"
#include "quiet_streams.h"
#include "run_error.h"

namespace {

constexpr std::size_t kFirstReadBytes = std::size_t{1} << 16;  // from a pipe

std::string describeErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return "no such file";
    case EACCES:
    case EPERM:
      return "permission denied";
    case EISDIR:
      return "is a folder";
    default:
      return std::strerror(error);
  }
}

struct FileBytes {
  std::vector<std::uint8_t> bytes;
  bool regular = false;
  std::string problem;
};

// Reads everything `fd` gives, up to kMaxPhotoFileBytes.
FileBytes readAll(int fd, const std::string& name) {
  FileBytes file;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    file.problem = describeErrno(errno);
    return file;
  }
  if (S_ISDIR(info.st_mode)) {
    file.problem = "is a folder";
    return file;
  }
  file.regular = S_ISREG(info.st_mode);
  if (file.regular && static_cast<std::uint64_t>(info.st_size) > kMaxPhotoFileBytes) {
    throw RunError(name + ": file too large (" + std::to_string(info.st_size) + " bytes; the limit is " +
                   std::to_string(kMaxPhotoFileBytes) + ")");
  }
  // A regular file in one read (one byte more shows whether it grew);
  // anything else in growing steps.
  file.bytes.resize(file.regular ? static_cast<std::size_t>(info.st_size) + 1 : kFirstReadBytes);
  std::size_t filled = 0;
  for (;;) {
    if (filled == file.bytes.size()) file.bytes.resize(file.bytes.size() * 2);
    const ssize_t got = read(fd, file.bytes.data() + filled, file.bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      file.problem = describeErrno(errno);
      file.bytes.clear();
      return file;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (filled > kMaxPhotoFileBytes) {
      throw RunError(name + ": file too large (more than " + std::to_string(kMaxPhotoFileBytes) + " bytes)");
    }
  }
  file.bytes.resize(filled);
  return file;
}

// Formats that OpenCV decodes only from a file, when the bytes came from a
// pipe: an anonymous in-memory file that disappears with its descriptor, so
// nothing is ever left on disk.
cv::Mat decodeThroughMemoryFile(const std::vector<std::uint8_t>& bytes) {
  const int fd = memfd_create("photo", MFD_CLOEXEC);
  if (fd < 0)
    throw RunError("cannot make a private file to decode from: " + std::string(std::strerror(errno)));
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (const int error = writeAll(fd, bytes); error != 0) {
    throw RunError("cannot fill a private file to decode from: " + std::string(std::strerror(error)));
  }
  return cv::imread("/proc/self/fd/" + std::to_string(fd), cv::IMREAD_COLOR);
}

PhotoReading unreadable(const std::string& problem) { return PhotoReading{cv::Mat(), problem}; }

}  // namespace

std::string displayName(const std::string& path) {
  if (path == kStandardInputPath) return "standard input";
  if (path.empty()) return "''";
  std::string name = path;
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name;
}

std::uint64_t pixelLimit() { return readOpenCvSetting(kPixelLimitVariable, kDefaultPixelLimit); }

PhotoReading readPhotograph(const std::string& path) {
  const std::string name = displayName(path);
  const bool standardInput = path == kStandardInputPath;
  const int fd = standardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return unreadable(describeErrno(errno));
  FileBytes file;
  try {
    file = readAll(fd, name);
  } catch (...) {
    if (!standardInput) close(fd);
    throw;
  }
  if (!standardInput) close(fd);
  if (!file.problem.empty()) return unreadable(file.problem);
  return decodePhotograph(file.bytes, name, file.regular && !standardInput ? path : "");
}

PhotoReading decodePhotograph(const std::vector<std::uint8_t>& bytes, const std::string& name,
                              const std::string& regularFile) {
  if (bytes.empty()) return unreadable("empty file");
  const PhotoFileFacts facts = inspectPhotoFile(bytes.data(), bytes.size());
  if (facts.format == PhotoFormat::kUnknown) return unreadable("not an image format the programs read");

  const std::uint64_t limit = pixelLimit();
  if (facts.declaredSize && facts.declaredSize->pixels() > limit) {
    throw RunError(name + ": image too large (" + std::to_string(facts.declaredSize->pixels()) +
                   " pixels; the limit is " + std::to_string(limit) + ")");
  }
  if (facts.endsEarly) return unreadable("data ends early");

  cv::Mat photo;
  errno = 0;
  try {
    const QuietStreams quiet;  // the decoders' complaints name OpenCV's sources
    if (!decodesOnlyFromFile(facts.format)) {
      const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U,
                            const_cast<std::uint8_t*>(bytes.data()));
      photo = cv::imdecode(encoded, cv::IMREAD_COLOR);
    } else if (!regularFile.empty()) {
      photo = cv::imread(regularFile, cv::IMREAD_COLOR);
    } else {
      photo = decodeThroughMemoryFile(bytes);
    }
  } catch (const cv::Exception& e) {
    if (e.code == cv::Error::StsNoMem) throw RunError(name + ": out of memory");
    if (e.err.find("CV_IO_MAX_IMAGE") != std::string::npos) {
      throw RunError(name + ": image too large (the limit is " + std::to_string(limit) + " pixels)");
    }
    throw;
  }
  if (photo.empty()) {
    // The decoders turn a failed allocation into a plain failure; malloc
    // still says why.
    if (errno == ENOMEM) throw RunError(name + ": out of memory");
    return unreadable("cannot be decoded: the " + formatName(facts.format) + " data is damaged");
  }
  return PhotoReading{photo, ""};
}
