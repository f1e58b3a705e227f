/*
 * Writes a message to disk through a temporary file and a rename, and reads effect files back into
 * the reverb or chorus block. Both readers check the size first, then the typed header through
 * EffectType, and hand the packed body to Apply, the one place here that changes a block.
 * WriteSyxFileAt puts DOS path resolution and Windows-1252 error text around WriteSyxFile.
 */
#include "sysex/syx_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <string>

#include "platform/fs/dos_path.hpp"
#include "platform/text/cp1252.hpp"
#include "sysex/messages.hpp"

namespace vantel::sysex {
namespace {

// The fixed header plus the one byte that tells reverb from chorus.
constexpr std::size_t kTypedHeaderSize = kSpecialHeader.size() + 1;
// Header and the closing byte: the least a file must hold to be a message.
constexpr std::size_t kFrameSize = kTypedHeaderSize + 1;

// The caller must pass at least kTypedHeaderSize bytes: neither the comparison nor the type byte
// lookup checks the length.
std::optional<MessageType> EffectType(std::span<const std::uint8_t> typed_header) {
  if (!std::equal(kSpecialHeader.begin(), kSpecialHeader.end(), typed_header.begin())) {
    return std::nullopt;
  }
  switch (typed_header[kSpecialHeader.size()]) {
    case static_cast<std::uint8_t>(MessageType::Reverb): return MessageType::Reverb;
    case static_cast<std::uint8_t>(MessageType::Chorus): return MessageType::Chorus;
    default: return std::nullopt;
  }
}

// The packed bytes that can reach a block; later ones would be cut off anyway.
std::size_t UsefulBodySize(MessageType type) {
  return type == MessageType::Reverb ? kReverbBodySize : kChorusBodySize;
}

// Any type other than Reverb is taken as Chorus, which holds because EffectType returns no other
// value.
SyxReadStatus Apply(MessageType type, std::span<const std::uint8_t> body, ReverbBlock& reverb,
                    ChorusBlock& chorus) {
  if (type == MessageType::Reverb) {
    UpdateReverbFromBody(body, reverb);
    return SyxReadStatus::Reverb;
  }
  UpdateChorusFromBody(body, chorus);
  return SyxReadStatus::Chorus;
}

// Sole owner of a descriptor. It cannot be copied, since two owners would close the same number
// twice, and the second close could hit a file opened in between.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Close(); }
  int Get() const { return fd_; }
  // Returns the close error, which for a written file may be the write's.
  int Close() {
    if (fd_ < 0) return 0;
    const int result = ::close(fd_);
    // Marks it closed even when close failed, so that the destructor or a second Close does
    // nothing.
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

std::error_code LastError() { return {errno, std::generic_category()}; }

// Returns 0 or the errno value. write may take fewer bytes than asked, so the loop goes on with
// the rest, and a call interrupted by a signal is repeated.
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return 0;
}

// A new, empty file beside `target` with a name no one else uses.
std::optional<std::filesystem::path> CreateSibling(const std::filesystem::path& target, int& fd,
                                                   std::error_code& error) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = target;
    // The process id keeps processes apart and the atomic counter keeps threads apart. Appending
    // to the full target path keeps the file in the same folder, as rename cannot move a file
    // across file systems.
    candidate += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL makes open fail with EEXIST when the name is taken, so an existing file is never
    // truncated or shared.
    fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return candidate;
    // Another name helps only against a taken one; a missing folder or a refused permission would
    // fail the same way each time.
    if (errno != EEXIST) break;
  }
  error = LastError();
  return std::nullopt;
}

}  // namespace

std::error_code WriteSyxFile(const std::filesystem::path& file, std::span<const std::uint8_t> message) {
  std::error_code error;
  int raw_fd = -1;
  const auto temporary = CreateSibling(file, raw_fd, error);
  if (!temporary) return error;
  FileDescriptor fd(raw_fd);

  // The order matters: data is written, flushed and closed before the rename, so the target keeps
  // its old contents until the new ones are complete. failure holds the first error, and each
  // later step but the close is skipped once it is set.
  int failure = WriteAll(fd.Get(), message);
  if (failure == 0 && ::fsync(fd.Get()) != 0) failure = errno;
  // Close runs whether or not an earlier step failed; its error counts only if there was none
  // before.
  if (const int close_failure = fd.Close(); failure == 0) failure = close_failure;
  if (failure == 0 && ::rename(temporary->c_str(), file.c_str()) != 0) failure = errno;
  if (failure != 0) {
    ::unlink(temporary->c_str());
    return {failure, std::generic_category()};
  }
  return {};
}

SyxReadStatus ReadEffectSyx(std::span<const std::uint8_t> contents, ReverbBlock& reverb,
                            ChorusBlock& chorus) {
  if (contents.size() < kFrameSize) return SyxReadStatus::NotEffectFile;
  const auto type = EffectType(contents.first(kTypedHeaderSize));
  if (!type) return SyxReadStatus::NotEffectFile;
  // Leaves out the typed header and the last byte. With exactly kFrameSize bytes the body is
  // empty, which is still accepted.
  const auto body = contents.subspan(kTypedHeaderSize, contents.size() - kFrameSize);
  return Apply(*type, body, reverb, chorus);
}

SyxReadStatus ReadEffectSyxFile(const std::filesystem::path& file, ReverbBlock& reverb,
                                ChorusBlock& chorus) {
  std::error_code error;
  // Tested before opening because opening a named pipe could block, and a directory may open and
  // fail only when read.
  if (!std::filesystem::is_regular_file(file, error)) return SyxReadStatus::CannotOpen;
  std::ifstream in(file, std::ios::binary);
  if (!in) return SyxReadStatus::CannotOpen;
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  if (size < 0 || !in) return SyxReadStatus::ReadFailed;
  // The cast is sound because negative sizes have returned above. This check also keeps size -
  // kFrameSize below from wrapping round.
  if (static_cast<std::size_t>(size) < kFrameSize) return SyxReadStatus::NotEffectFile;

  std::array<std::uint8_t, kTypedHeaderSize> header{};
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return SyxReadStatus::ReadFailed;
  const auto type = EffectType(header);
  if (!type) return SyxReadStatus::NotEffectFile;

  // One buffer serves both types, so kReverbBodySize must not be smaller than kChorusBodySize.
  std::array<std::uint8_t, kReverbBodySize> body{};
  const std::size_t body_size =
      std::min(static_cast<std::size_t>(size) - kFrameSize, UsefulBodySize(*type));
  // The stream stands right after the typed header. The body goes into the local buffer first, so
  // a failed read leaves both blocks as they were.
  if (!in.read(reinterpret_cast<char*>(body.data()), static_cast<std::streamsize>(body_size))) {
    return SyxReadStatus::ReadFailed;
  }
  return Apply(*type, std::span(body).first(body_size), reverb, chorus);
}

// ToNative reports a bad path by throwing and WriteSyxFile returns an error code; both end up as
// the same kind of text here.
std::optional<std::string> WriteSyxFileAt(std::string_view dos_path, std::span<const std::uint8_t> message) {
  std::filesystem::path native;
  try {
    native = fs::ToNative(dos_path);
  } catch (const fs::PathError& error) {
    return text::Utf8ToCp1252Lossy(error.what());
  }
  if (const std::error_code error = WriteSyxFile(native, message)) return text::Utf8ToCp1252Lossy(error.message());
  return std::nullopt;
}

}  // namespace vantel::sysex
