#include "platform/profile/atomic_write.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/profile/profile_file.hpp"

namespace vantel::profile {
namespace stdfs = std::filesystem;

namespace {

std::string ErrnoText(int error) { return std::generic_category().message(error); }

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now, so that a failing close (a full disk on some file systems)
  // is seen before the rename.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// The temporary file is removed again unless it was renamed into place.
class TempFile {
 public:
  explicit TempFile(stdfs::path path) : path_(std::move(path)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!committed_) ::unlink(path_.c_str());
  }
  const stdfs::path& path() const { return path_; }
  void Commit() { committed_ = true; }

 private:
  stdfs::path path_;
  bool committed_ = false;
};

// The file the bytes really belong to: a symbolic link is followed so that
// the rename replaces its target, not the link.
stdfs::path Target(const stdfs::path& file) {
  std::error_code ec;
  if (!stdfs::is_symlink(file, ec)) return file;
  const stdfs::path target = stdfs::weakly_canonical(file, ec);
  if (ec) throw ProfileError(file, "cannot follow the link: " + ec.message());
  return target;
}

struct OpenedTemp {
  int fd;
  stdfs::path path;
};

// A new file beside `target`, created exclusively; mode 0666 lets the
// umask decide the permissions of a file that did not exist before.
OpenedTemp CreateTempBeside(const stdfs::path& file, const stdfs::path& target) {
  std::random_device seed;
  std::mt19937 generator(seed());
  const stdfs::path folder = target.has_parent_path() ? target.parent_path() : stdfs::path(".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    const stdfs::path candidate =
        folder / ("." + target.filename().string() + "." + std::to_string(generator() % 1000000) + ".tmp");
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return {fd, candidate};
    if (errno != EEXIST) {
      throw ProfileError(file, "cannot create a file in \"" + folder.string() + "\": " + ErrnoText(errno));
    }
  }
  throw ProfileError(file, "cannot find a free temporary name in \"" + folder.string() + "\"");
}

void WriteAll(const stdfs::path& file, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ProfileError(file, ErrnoText(errno));
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void SyncFolder(const stdfs::path& target) {
  const stdfs::path folder = target.has_parent_path() ? target.parent_path() : stdfs::path(".");
  const UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The new contents are in place already; a folder that cannot be synced
  // (some file systems refuse) only weakens the guarantee against power loss.
  if (fd.get() >= 0) ::fsync(fd.get());
}

}  // namespace

void ReplaceFileContents(const stdfs::path& file, std::string_view contents) {
  const stdfs::path target = Target(file);

  struct stat old_status {};
  const bool exists = ::stat(target.c_str(), &old_status) == 0;
  if (!exists && errno != ENOENT) throw ProfileError(file, ErrnoText(errno));
  if (exists) {
    if (S_ISDIR(old_status.st_mode)) throw ProfileError(file, "it is a folder");
    if (!S_ISREG(old_status.st_mode)) throw ProfileError(file, "it is not a regular file");
    // The rename would replace even a file we may not write; honour the
    // read-only state as the file's own, for every user including root.
    const bool write_bit = (old_status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (!write_bit || ::access(target.c_str(), W_OK) != 0) throw ProfileError(file, "the file is read-only");
  }

  const OpenedTemp opened = CreateTempBeside(file, target);
  UniqueFd fd(opened.fd);
  TempFile temp(opened.path);
  WriteAll(file, fd.get(), contents);
  if (exists) {
    if (old_status.st_uid != ::geteuid() || old_status.st_gid != ::getegid()) {
      // Best effort, before fchmod (a change of owner clears set-id bits):
      // only root may give the file back to its owner, and a user may keep
      // only a group they belong to. The file stays usable either way.
      [[maybe_unused]] const int ignored = ::fchown(fd.get(), old_status.st_uid, old_status.st_gid);
    }
    if (::fchmod(fd.get(), old_status.st_mode & 07777) != 0) {
      throw ProfileError(file, "cannot keep the permissions: " + ErrnoText(errno));
    }
  }
  if (::fsync(fd.get()) != 0) throw ProfileError(file, ErrnoText(errno));
  if (fd.Close() != 0) throw ProfileError(file, ErrnoText(errno));
  if (::rename(temp.path().c_str(), target.c_str()) != 0) throw ProfileError(file, ErrnoText(errno));
  temp.Commit();
  SyncFolder(target);
}

}  // namespace vantel::profile
