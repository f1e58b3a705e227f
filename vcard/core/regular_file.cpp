/*
 * Opens a file for reading, turns away anything but a regular file, and reads byte ranges at given
 * offsets. The constructor judges the opened descriptor with fstat, not the path, and keeps it
 * with the size found then; ReadAt works on that descriptor until the destructor closes it. Failed
 * opens and reads surface as InputFileError, interrupted ones are retried.
 */
#include "vcard/core/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantel::vcard {

namespace {

std::string Why(int error) { return std::strerror(error); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "no regular file";
}

}  // namespace

RegularFile::RegularFile(const std::filesystem::path& path) : path_(path) {
  // O_NONBLOCK: opening a FIFO that no one writes to returns at once instead
  // of waiting for a writer; on a regular file the flag changes nothing.
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) throw InputFileError(InputFileError::Kind::Unreadable, "cannot open " + path.string() + ": " + Why(errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    // Saved first, since close may overwrite errno. The destructor does not run when a constructor
    // throws, so the descriptor is closed here.
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    throw InputFileError(InputFileError::Kind::Unreadable, "cannot read " + path.string() + ": " + Why(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    throw InputFileError(InputFileError::Kind::NotRegular,
                         path.string() + " is " + KindOf(info.st_mode) + ", not a file the card can read");
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

void RegularFile::ReadAt(std::uint64_t offset, std::span<std::byte> into) const {
  std::size_t done = 0;
  while (done < into.size()) {
    // pread may deliver less than asked: if 100 bytes are wanted and 60 arrive, the next turn asks
    // for 40 at offset + 60.
    const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw InputFileError(InputFileError::Kind::Unreadable, "cannot read " + path_.string() + ": " + Why(errno));
    if (got == 0) throw InputFileError(InputFileError::Kind::Unreadable, "cannot read " + path_.string() + ": it ends early");
    done += static_cast<std::size_t>(got);
  }
}

}  // namespace vantel::vcard
