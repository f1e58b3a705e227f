#pragma once
// Where the card's socket lives, and the checks that keep it the user's own.
//
// The socket is $AWE32_SOCKET when set, else $XDG_RUNTIME_DIR/awe32/card.sock,
// else /tmp/awe32-<uid>/card.sock. Its folder must be a real folder (not a
// link) owned by this user with no access for group or others; the card
// creates it (mode 0700) when missing, and neither side uses a folder that
// fails the check, so no other user can put a socket of theirs in its place.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace vantel::vcard::protocol {

inline constexpr const char* SocketSettingName = "AWE32_SOCKET";

// A socket path or folder that cannot be used; what() says why, for the user.
class SocketPathError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Read from the environment on every call.
std::filesystem::path DefaultSocketPath();

// Creates the socket's folder when missing (only its last component, mode
// 0700) and checks it. Throws SocketPathError.
void PrepareSocketFolder(const std::filesystem::path& socket);

// Checks the folder without creating it: false when it does not exist;
// throws SocketPathError when it exists but is not this user's alone.
bool CheckSocketFolder(const std::filesystem::path& socket);

// The lock file that marks a running card for this socket.
std::filesystem::path LockPathFor(const std::filesystem::path& socket);

}  // namespace vantel::vcard::protocol
