#include "app/shell/store/record_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

namespace vantel::store {
namespace {

namespace fs = std::filesystem;

// Owns a file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~FileDescriptor() { Reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void Reset() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // Closes now and reports whether the last writes made it (0 or errno).
  int Close() {
    const int result = ::close(std::exchange(fd_, -1));
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

FileDescriptor Open(const fs::path& path, int flags, mode_t mode = 0666) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return FileDescriptor(fd);
}

// The whole file; nullopt (errno set) when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadAll(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = EISDIR;
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;  // shrank meanwhile
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

// Writes all bytes at the offset; 0 or errno.
int WriteAt(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t put = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return errno;
    bytes = bytes.subspan(static_cast<std::size_t>(put));
    offset += put;
  }
  return 0;
}

// Best effort: used only to undo a failed append, whose error is reported.
void TruncateTo(int fd, std::size_t size) {
  if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
    // Nothing more to do; the caller shows the write error.
  }
}

int Sync(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

// So that a rename survives a crash too.
void SyncFolder(const fs::path& folder) {
  FileDescriptor dir = Open(folder, O_RDONLY | O_DIRECTORY);
  if (dir) ::fsync(dir.get());
}

bool IsBareFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
           return lower(x) == lower(y);
         });
}

// The data files are named in upper case, but the folder may hold them in
// any case: an existing file is used whatever its case (the exact name
// first, else the first match in name order); a new one gets the name given.
fs::path ResolveInFolder(const fs::path& folder, std::string_view name) {
  fs::path exact = folder / std::string(name);
  std::error_code error;
  if (fs::exists(fs::symlink_status(exact, error))) return exact;
  std::optional<fs::path> best;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const fs::path candidate = it->path();
    if (EqualsIgnoringAsciiCase(candidate.filename().native(), name) && (!best || candidate < *best)) {
      best = candidate;
    }
  }
  return best.value_or(exact);
}

// Puts `contents` in place of `target` in one step: the complete contents
// go to tmp.tmp beside it first (synced), then tmp.tmp is renamed over the
// target. On failure the target is untouched and tmp.tmp is gone; returns 0
// or errno.
int ReplaceFile(const fs::path& folder, const fs::path& target, std::span<const std::uint8_t> contents,
                mode_t mode) {
  const fs::path temporary = folder / std::string(kTemporaryFile);
  // A tmp.tmp left by a crash is ours to replace; O_EXCL then makes sure we
  // write a fresh file of our own and not through a link.
  ::unlink(temporary.c_str());
  FileDescriptor out = Open(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!out) return errno;
  ::fchmod(out.get(), mode);  // the data file's permissions, not the umask's
  int error = WriteAt(out.get(), contents, 0);
  if (error == 0) error = ::fsync(out.get()) == 0 ? 0 : errno;
  if (const int closed = out.Close(); error == 0) error = closed;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  SyncFolder(folder);
  return 0;
}

mode_t ModeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? (info.st_mode & 07777) : 0666;
}

bool ValidSize(std::size_t size) { return size > 0 && size <= 0xFFFF; }

}  // namespace

std::string RecordName(std::span<const std::uint8_t> record, std::size_t name_capacity) {
  if (record.empty()) return {};
  const std::size_t length = std::min<std::size_t>({record[0], name_capacity, record.size() - 1});
  return std::string(reinterpret_cast<const char*>(record.data() + 1), length);
}

void SetRecordName(std::span<std::uint8_t> record, std::size_t name_capacity, std::string_view name) {
  if (record.size() <= name_capacity) return;
  const std::size_t length = std::min({name.size(), name_capacity, std::size_t{255}});
  record[0] = static_cast<std::uint8_t>(length);
  std::fill(record.begin() + 1, record.begin() + 1 + static_cast<std::ptrdiff_t>(name_capacity), 0);
  std::memcpy(record.data() + 1, name.data(), length);
}

RecordStore::RecordStore(fs::path folder, dialogs::MessageBoxService& messages)
    : folder_(std::move(folder)), messages_(messages) {}

fs::path RecordStore::PathOf(std::string_view file) const { return ResolveInFolder(folder_, file); }

void RecordStore::ShowError(std::string text) const {
  messages_.Show({std::move(text), "", dialogs::MessageKind::Error, dialogs::Buttons::Ok});
}

void RecordStore::CannotOpen(std::string_view file) const {
  ShowError("File \"" + std::string(file) + "\" not found!");
}

void RecordStore::CannotReach(std::string_view file) const {
  ShowError("Record not found in \"" + std::string(file) + "\" !");
}

void RecordStore::CannotWrite(std::string_view file, int error) const {
  ShowError("File \"" + std::string(file) + "\" could not be written (" + std::strerror(error) + ")!");
}

std::vector<std::string> RecordStore::ListNames(std::string_view file, std::size_t size,
                                                std::size_t name_capacity) const {
  std::vector<std::string> names;
  if (!ValidSize(size) || !IsBareFileName(file)) return names;
  FileDescriptor in = Open(PathOf(file), O_RDONLY);
  if (!in) return names;
  const std::optional<std::vector<std::uint8_t>> bytes = ReadAll(in.get());
  if (!bytes) return names;
  const std::span<const std::uint8_t> all(*bytes);
  // A trailing partial record is no record.
  for (std::size_t offset = 0; offset + size <= all.size(); offset += size) {
    names.push_back(RecordName(all.subspan(offset, size), name_capacity));
  }
  return names;
}

std::optional<Record> RecordStore::ReadRecord(std::string_view file, int index, std::size_t size) const {
  if (!ValidSize(size)) return std::nullopt;
  FileDescriptor in = IsBareFileName(file) ? Open(PathOf(file), O_RDONLY) : FileDescriptor(-1);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (in) bytes = ReadAll(in.get());
  if (!bytes) {
    CannotOpen(file);
    return std::nullopt;
  }
  const std::size_t count = bytes->size() / size;
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    CannotReach(file);
    return std::nullopt;
  }
  const auto begin = bytes->begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * size);
  return Record(begin, begin + static_cast<std::ptrdiff_t>(size));
}

bool RecordStore::WriteRecord(std::string_view file, int index, std::span<const std::uint8_t> record,
                              std::size_t size) {
  if (!ValidSize(size) || record.size() != size) return false;
  if (!IsBareFileName(file)) {
    CannotOpen(file);
    return false;
  }
  const fs::path path = PathOf(file);
  FileDescriptor data = Open(path, O_RDWR);
  if (!data && errno == ENOENT) data = Open(path, O_RDWR | O_CREAT | O_EXCL);
  if (!data) {
    CannotWrite(file, errno);
    return false;
  }
  const std::optional<std::vector<std::uint8_t>> bytes = ReadAll(data.get());
  if (!bytes) {
    CannotWrite(file, errno);
    return false;
  }
  const std::size_t count = bytes->size() / size;
  const std::size_t position = index < 0 ? count : static_cast<std::size_t>(index);
  if (position > count) {
    CannotReach(file);
    return false;
  }

  const std::size_t partial = bytes->size() % size;
  int error = 0;
  if (position == count && partial != 0) {
    // Appending to a file that ends in a partial record: the new record goes
    // at the record boundary and the partial bytes are kept after it. That
    // moves bytes, so it is done as a whole-file replacement.
    std::vector<std::uint8_t> contents(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(count * size));
    contents.insert(contents.end(), record.begin(), record.end());
    contents.insert(contents.end(), bytes->end() - static_cast<std::ptrdiff_t>(partial), bytes->end());
    error = ReplaceFile(folder_, path, contents, ModeOf(data.get()));
  } else {
    error = WriteAt(data.get(), record, static_cast<off_t>(position * size));
    if (error == 0) error = Sync(data.get());
    // A failed append (full disk) must not leave a partial record behind.
    if (error != 0 && position == count) TruncateTo(data.get(), bytes->size());
  }
  if (error != 0) {
    CannotWrite(file, error);
    return false;
  }
  return true;
}

bool RecordStore::RenameRecord(std::string_view file, int index, std::size_t size, std::size_t name_capacity,
                               std::string_view new_name) {
  if (!ValidSize(size) || name_capacity >= size) return false;
  FileDescriptor data = IsBareFileName(file) ? Open(PathOf(file), O_RDWR) : FileDescriptor(-1);
  if (!data) {
    CannotOpen(file);
    return false;
  }
  std::optional<Record> record;
  if (index >= 0) {
    record = Record(size);
    const auto offset = static_cast<off_t>(static_cast<std::size_t>(index) * size);
    ssize_t got;
    do {
      got = ::pread(data.get(), record->data(), size, offset);
    } while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t>(size)) record.reset();  // also a partial record
  }
  if (!record) {
    CannotReach(file);
    return false;
  }
  SetRecordName(*record, name_capacity, new_name);
  int error = WriteAt(data.get(), *record, static_cast<off_t>(static_cast<std::size_t>(index) * size));
  if (error == 0) error = Sync(data.get());
  if (error != 0) {
    CannotWrite(file, error);
    return false;
  }
  return true;
}

bool RecordStore::DeleteRecord(std::string_view file, int index, std::size_t size) {
  if (!ValidSize(size)) return false;
  const fs::path path = IsBareFileName(file) ? PathOf(file) : fs::path();
  // Opened for update although it is never written through this descriptor:
  // a file that may not be changed is refused here, as for every other
  // change.
  FileDescriptor data = path.empty() ? FileDescriptor(-1) : Open(path, O_RDWR);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (data) bytes = ReadAll(data.get());
  if (!bytes) {
    CannotOpen(file);
    return false;
  }
  const std::size_t count = bytes->size() / size;
  if (index < 0 || static_cast<std::size_t>(index) >= count) {
    CannotReach(file);
    return false;
  }

  int error = 0;
  if (bytes->size() == size) {
    // The only record, and nothing else in the file.
    if (::unlink(path.c_str()) != 0) error = errno;
    if (error == 0) SyncFolder(folder_);
  } else {
    std::vector<std::uint8_t> contents = std::move(*bytes);
    const auto begin = contents.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(index) * size);
    contents.erase(begin, begin + static_cast<std::ptrdiff_t>(size));
    error = ReplaceFile(folder_, path, contents, ModeOf(data.get()));
  }
  if (error != 0) {
    CannotWrite(file, error);
    return false;
  }
  return true;
}

}  // namespace vantel::store
