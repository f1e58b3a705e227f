#pragma once
// File names between the manager's callers and the card.
//
// Callers of the manager name files as every path inside the system is
// named: DOS paths ("D:\SBK\PIANO.SF2", Windows-1252), meaningful only
// through the drive map of the caller's own process (its home folder, its
// VANTEL_DRIVES). The card is another process with another environment, so
// it is handed absolute native (UTF-8) paths only: libaweman resolves each
// name in the caller's process before the request leaves it, and turns the
// native paths the card reports back into DOS form.

#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/aweman_abi.h"
#include "vcard/protocol/messages.hpp"

namespace vantel::vcard::aweman {

// The messages whose request text is a file name: 908, 911, 926, 929.
bool PassesPath(std::uint16_t message);
// The messages whose answer text is a file name: 924, 930.
bool ReturnsPath(std::uint16_t message);

// Makes the request fit for the card: a file name is resolved through this
// process's drive map into an absolute native path (with its own size), and
// a path answer gets the wire's whole room, so that it is cut to the
// caller's room only once it is in DOS form again. AWEMAN_OK, or the result
// to give the caller without asking the card: AWEMAN_ERR_FILE for a name
// that names no file here (no such drive, a character no file name holds),
// AWEMAN_ERR_BAD_PARAMETER for a native path too long for the wire.
AweManResult PrepareForCard(protocol::ManagerRequest& request);

// Puts a path the card answered with into DOS form; a path that has none
// (outside every drive, or a name Windows-1252 cannot write) stays native.
void PrepareForCaller(std::uint16_t message, protocol::ManagerAnswer& answer);

// The card's reason for a failure (UTF-8, naming `native`, the path the
// request was given as) in the caller's terms: the file as the caller named
// it (`dos`), in Windows-1252.
std::string ReasonForCaller(std::string_view reason, std::string_view native, std::string_view dos);

}  // namespace vantel::vcard::aweman
