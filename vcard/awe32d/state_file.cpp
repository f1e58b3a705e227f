/*
 * Finds, reads and writes the card's state file. ReadStateFile turns a file error or undecodable
 * bytes into an outcome with a reason, so its caller can carry on without saved settings, while
 * WriteStateFile throws. Encoding and decoding are left to the card state functions; the code here
 * deals with paths, folders, size and error texts.
 */
#include "vcard/awe32d/state_file.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/profile/atomic_write.hpp"
#include "platform/profile/profile_file.hpp"

namespace vantel::vcard::daemon {
namespace {

namespace stdfs = std::filesystem;

// Far beyond any state file; a larger file is not read into memory.
constexpr std::size_t ReadLimit = 1 << 20;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// Closes the descriptor on every return path of ReadStateFile; a negative value means that open
// failed, and is not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// An absolute HOME wins; if it is unset, empty or relative, the user's password entry is asked
// instead.
std::optional<stdfs::path> HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return stdfs::path(home);
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A missing entry also returns 0 but leaves found null, so both are checked. pw_dir points into
  // buffer, and the returned path copies it before buffer is freed.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return stdfs::path(found->pw_dir);
  }
  return std::nullopt;
}

StateFileReading Unusable(std::string why) {
  return {StateFileReading::Outcome::Unusable, std::nullopt, std::move(why)};
}

// Each missing folder on the way is made for the user alone; folders that
// exist keep their permissions.
void MakeFolders(const stdfs::path& folder) {
  if (folder.empty()) return;
  std::vector<stdfs::path> missing;
  // Climbs from the wanted folder to the nearest existing one. For /home/u/.local/state/awe32
  // where only /home/u exists, missing becomes awe32, state, .local. A relative path ends at the
  // empty parent.
  for (stdfs::path at = folder; !at.empty(); at = at.parent_path()) {
    struct stat info {};
    if (::stat(at.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) throw std::runtime_error("\"" + at.string() + "\" is not a folder");
      break;
    }
    missing.push_back(at);
    // The root is its own parent, so without this the climb would not end there.
    if (at == at.parent_path()) break;
  }
  // Walks backwards, since a parent must exist before its child. EEXIST means that another process
  // made the folder in the meantime.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      throw std::runtime_error("cannot make the folder \"" + it->string() + "\": " + ErrnoText(errno));
    }
  }
}

}  // namespace

std::optional<stdfs::path> DefaultStatePath() {
  const char* state_home = std::getenv("XDG_STATE_HOME");
  if (state_home != nullptr && *state_home == '/') return stdfs::path(state_home) / "awe32" / "card.state";
  const std::optional<stdfs::path> home = HomeFolder();
  if (!home) return std::nullopt;
  return *home / ".local" / "state" / "awe32" / "card.state";
}

StateFileReading ReadStateFile(const stdfs::path& file) {
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A default reading has the outcome Missing, which is not an error.
    if (errno == ENOENT) return {};
    return Unusable("cannot be read: " + ErrnoText(errno));
  }
  struct stat info {};
  // Asks about the open descriptor, not the name, so the answer concerns the very file that is
  // read below.
  if (::fstat(fd.get(), &info) != 0) return Unusable("cannot be read: " + ErrnoText(errno));
  if (S_ISDIR(info.st_mode)) return Unusable("is a folder");
  if (!S_ISREG(info.st_mode)) return Unusable("is not a regular file");
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[8192];
  for (;;) {
    const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return Unusable("cannot be read: " + ErrnoText(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Counted while reading, so a file that grows meanwhile is caught too. Exactly 1048576 bytes
    // still pass, and the buffer never holds more than one 8192-byte chunk beyond that.
    if (bytes.size() > ReadLimit) return Unusable("is far too large to be a card state file");
  }
  DecodedCardState decoded = DecodeCardState(bytes);
  if (!decoded.state) return Unusable(std::move(decoded.why));
  return {StateFileReading::Outcome::Read, std::move(decoded.state), {}};
}

void WriteStateFile(const stdfs::path& file, const CardState& state) {
  const std::vector<std::uint8_t> bytes = EncodeCardState(state);
  try {
    MakeFolders(file.parent_path());
    profile::ReplaceFileContents(
        file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const profile::ProfileError& failure) {
    // Passed on with its text unchanged; the handler below puts the file's name in front, for
    // instance for a folder that MakeFolders could not make.
    throw std::runtime_error(failure.what());
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("cannot write \"" + file.string() + "\": " + failure.what());
  }
}

}  // namespace vantel::vcard::daemon
