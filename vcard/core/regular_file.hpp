#pragma once
// Files the card reads because a request named them. Only regular files are
// read: a device (/dev/zero, /dev/urandom), a FIFO or a socket has no end the
// card could count on and may block an open or a read for ever, so it is
// refused before anything is read, without waiting. The file is opened
// without blocking and judged on what was opened, so a name that is swapped
// for a FIFO between a check and the open cannot hang the card either.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantel::vcard {

class InputFileError : public std::runtime_error {
 public:
  enum class Kind {
    Unreadable,  // missing, not allowed, or a read failed
    NotRegular,  // a device, FIFO, socket or folder
  };
  InputFileError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

class RegularFile {
 public:
  // Throws InputFileError.
  explicit RegularFile(const std::filesystem::path& path);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept
      : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
  RegularFile& operator=(RegularFile&&) = delete;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  std::uint64_t Size() const { return size_; }
  const std::filesystem::path& Path() const { return path_; }
  // Fills `into` from `offset`; throws InputFileError when the file ends
  // first or the read fails.
  void ReadAt(std::uint64_t offset, std::span<std::byte> into) const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace vantel::vcard
