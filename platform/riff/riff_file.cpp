#include "platform/riff/riff_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantel::riff {

namespace {

constexpr std::uint64_t kHeaderSize = 8;
constexpr std::uint64_t kTypeSize = 4;

std::uint32_t LittleEndian32(const std::byte* bytes) {
  return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
         std::uint32_t(bytes[3]) << 24;
}

FourCC CodeAt(const std::byte* bytes) {
  FourCC code;
  std::memcpy(code.bytes, bytes, 4);
  return code;
}

bool IsList(FourCC id) { return id == kRiff || id == kList; }

}  // namespace

std::optional<RiffFile> RiffFile::Open(const std::filesystem::path& path, Error* error) {
  auto fail = [error](Error why) -> std::optional<RiffFile> {
    if (error) *error = why;
    return std::nullopt;
  };
  // O_NONBLOCK: opening a FIFO must not wait for a writer before it is
  // refused.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return fail(Error::CannotOpen);
  RiffFile file(fd, 0);
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(Error::CannotOpen);
  if (!S_ISREG(info.st_mode)) return fail(Error::NotAFile);
  file.size_ = std::uint64_t(info.st_size);
  if (error) *error = Error::None;
  return file;
}

RiffFile::RiffFile(RiffFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), last_error_(other.last_error_) {}

RiffFile& RiffFile::operator=(RiffFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    last_error_ = other.last_error_;
  }
  return *this;
}

RiffFile::~RiffFile() {
  if (fd_ >= 0) ::close(fd_);
}

Chunk RiffFile::Root() const noexcept {
  Chunk root;
  root.data_offset = 0;
  root.data_size = size_;
  return root;
}

std::optional<Chunk> RiffFile::Descend(const Chunk& parent, FourCC id) { return Find(parent, id, nullptr); }

std::optional<Chunk> RiffFile::DescendList(const Chunk& parent, FourCC list_id, FourCC type) {
  if (!IsList(list_id)) {
    Fail(Error::NotFound);
    return std::nullopt;
  }
  return Find(parent, list_id, &type);
}

std::optional<Chunk> RiffFile::Find(const Chunk& parent, FourCC id, const FourCC* type) {
  // A parent that is not inside the file was not made by this reader.
  if (parent.data_offset > size_ || parent.data_size > size_ - parent.data_offset) {
    Fail(Error::BadSize);
    return std::nullopt;
  }
  const std::uint64_t end = parent.data_offset + parent.data_size;
  std::uint64_t position = parent.data_offset;
  // Fewer than eight bytes left is at most a pad byte or trailing junk: no
  // chunk starts there.
  while (end - position >= kHeaderSize) {
    std::byte header[kHeaderSize];
    if (!ReadAt(position, header)) return std::nullopt;
    const FourCC found = CodeAt(header);
    const std::uint64_t size = LittleEndian32(header + 4);
    const std::uint64_t data = position + kHeaderSize;
    // A chunk that overruns its parent leaves no reliable place for the
    // next one, so the search ends here, whatever chunk it is.
    if (size > end - data) {
      Fail(Error::BadSize);
      return std::nullopt;
    }
    if (found == id) {
      if (type == nullptr) return Chunk{found, FourCC{}, data, size};
      if (size >= kTypeSize) {
        std::byte list_type[kTypeSize];
        if (!ReadAt(data, list_type)) return std::nullopt;
        if (CodeAt(list_type) == *type) return Chunk{found, *type, data + kTypeSize, size - kTypeSize};
      }
    }
    position = data + size + (size & 1);
    if (position > end) break;  // the last chunk's pad byte may be missing
  }
  Fail(Error::NotFound);
  return std::nullopt;
}

bool RiffFile::Read(const Chunk& chunk, std::uint64_t offset, std::span<std::byte> out) {
  if (offset > chunk.data_size || out.size() > chunk.data_size - offset) return Fail(Error::BadSize);
  return ReadAt(chunk.data_offset + offset, out);
}

std::optional<std::vector<std::byte>> RiffFile::ReadAll(const Chunk& chunk) {
  if (chunk.data_offset > size_ || chunk.data_size > size_ - chunk.data_offset) {
    Fail(Error::BadSize);
    return std::nullopt;
  }
  std::vector<std::byte> data(chunk.data_size);
  if (!ReadAt(chunk.data_offset, data)) return std::nullopt;
  return data;
}

bool RiffFile::ReadAt(std::uint64_t offset, std::span<std::byte> out) {
  if (offset > size_ || out.size() > size_ - offset) return Fail(Error::ShortRead);
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // The file shrank under us, or the disk failed.
    if (got <= 0) return Fail(Error::ShortRead);
    done += std::size_t(got);
  }
  return true;
}

bool RiffFile::Fail(Error error) noexcept {
  last_error_ = error;
  return false;
}

}  // namespace vantel::riff
