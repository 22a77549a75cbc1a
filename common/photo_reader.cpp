#include "photo_reader.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <utility>

#include "file_replace.h"
#include "opencv_settings.h"
#include "photo_file.h"
#include "quiet_streams.h"
#include "run_error.h"

// A file's size must fit in off_t whatever the limit, or fstat() fails on a
// large file before its size can be refused; on 32-bit systems the build
// asks for 64-bit offsets (_FILE_OFFSET_BITS=64, see cmake/toolchain-armhf.cmake).
static_assert(sizeof(off_t) >= 8, "build with -D_FILE_OFFSET_BITS=64");

namespace {

constexpr std::size_t kFirstReadBytes = std::size_t{1} << 16;  // from a pipe
constexpr std::size_t kMaxBufferBytes = kMaxPhotoFileBytes;    // from a pipe: up to the limit, no further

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
    if (filled == file.bytes.size() && filled < kMaxBufferBytes) {
      file.bytes.resize(std::min(file.bytes.size() * 2, kMaxBufferBytes));
    }
    // Once the buffer holds the limit, one byte more only tells that the data
    // goes beyond it: it is read aside, as a buffer of twice the limit would
    // not fit a 32-bit system.
    std::uint8_t beyond = 0;
    const bool full = filled == file.bytes.size();
    const ssize_t got =
        full ? read(fd, &beyond, 1) : read(fd, file.bytes.data() + filled, file.bytes.size() - filled);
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
// nothing is ever left on disk. `bytes` are freed once the file holds them.
cv::Mat decodeThroughMemoryFile(std::vector<std::uint8_t>& bytes, int flags) {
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
  std::vector<std::uint8_t>().swap(bytes);  // the file holds them now: one copy is enough
  return cv::imread("/proc/self/fd/" + std::to_string(fd), flags);
}

PhotoReading unreadable(const std::string& problem) { return PhotoReading{cv::Mat(), problem}; }

// The high byte of every 16-bit sample: what libpng's strip_16 keeps when a
// 16-bit PNG is read as 8-bit colour (and what OpenCV's PAM reader keeps).
cv::Mat highBytes(const cv::Mat& deep) {
  cv::Mat eight(deep.size(), CV_MAKETYPE(CV_8U, deep.channels()));
  const int samplesPerRow = deep.cols * deep.channels();
  for (int y = 0; y < deep.rows; ++y) {
    const auto* from = deep.ptr<std::uint16_t>(y);
    auto* to = eight.ptr<std::uint8_t>(y);
    for (int x = 0; x < samplesPerRow; ++x) to[x] = static_cast<std::uint8_t>(from[x] >> 8);
  }
  return eight;
}

// A PAM decoded unchanged, as 8-bit BGR. OpenCV 4.6 reads a PAM's samples in
// the file's order, which its own writer fills blue first, so a declared RGB
// or RGB_ALPHA tuple is reordered here; under IMREAD_COLOR it also garbles
// alpha PAM. The result equals the same photograph read from a PNG: 16-bit
// samples keep their high byte, alpha is dropped, grey fills all three
// channels.
cv::Mat pamAsBgr(cv::Mat decoded, const std::string& tupleType) {
  const cv::Mat samples = decoded.depth() == CV_16U ? highBytes(decoded) : decoded;
  decoded.release();  // `samples` holds all that is kept of it
  const bool rgb = tupleType == "RGB" || tupleType == "RGB_ALPHA";
  if (rgb && samples.channels() >= 3) {
    cv::Mat bgr(samples.size(), CV_8UC3);
    const int fromTo[] = {0, 2, 1, 1, 2, 0};
    cv::mixChannels(&samples, 1, &bgr, 1, fromTo, 3);
    return bgr;
  }
  // Without a tuple type, three channels are taken in OpenCV's own order,
  // as its writer (the one that leaves TUPLTYPE out) means them.
  if (tupleType.empty() && samples.channels() == 3) return samples;
  cv::Mat grey, bgr;
  cv::extractChannel(samples, grey, 0);
  cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
  return bgr;
}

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
  return decodePhotograph(std::move(file.bytes), name, file.regular && !standardInput ? path : "");
}

PhotoReading decodePhotograph(std::vector<std::uint8_t> bytes, const std::string& name,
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
  if (!facts.unsupported.empty()) {
    return unreadable("cannot be decoded: the " + formatName(facts.format) + " data uses " +
                      facts.unsupported + ", which the programs do not read");
  }

  // PAM is turned into colour here (pamAsBgr), every other format by OpenCV.
  const bool pam = facts.format == PhotoFormat::kPam;
  const int flags = pam ? cv::IMREAD_UNCHANGED : cv::IMREAD_COLOR;
  cv::Mat photo;
  int decodeError = 0;  // errno after decoding: the decoders' only word on a failed allocation
  errno = 0;
  try {
    const QuietStreams quiet;  // the decoders' complaints name OpenCV's sources
    if (!decodesOnlyFromFile(facts.format)) {
      const cv::Mat encoded(1, static_cast<int>(bytes.size()), CV_8U, bytes.data());
      photo = cv::imdecode(encoded, flags);
    } else if (!regularFile.empty()) {
      photo = cv::imread(regularFile, flags);
    } else {
      photo = decodeThroughMemoryFile(bytes, flags);
    }
    decodeError = errno;
    std::vector<std::uint8_t>().swap(bytes);  // decoded: the file's bytes are read no more
    if (pam && !photo.empty()) photo = pamAsBgr(std::move(photo), facts.pamTupleType);
    // Under IMREAD_COLOR OpenCV 4.6's PFM reader converts only the samples'
    // depth, so a grey file stays one channel; grey fills all three, as the
    // other readers do.
    if (!photo.empty() && photo.channels() == 1) cv::cvtColor(photo, photo, cv::COLOR_GRAY2BGR);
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
    if (decodeError == ENOMEM) throw RunError(name + ": out of memory");
    return unreadable("cannot be decoded: the " + formatName(facts.format) + " data is damaged");
  }
  return PhotoReading{photo, ""};
}
