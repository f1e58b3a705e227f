#pragma once
// Manager messages between a caller's memory and the protocol's values.
//
// Each message uses its two parameters in a fixed way: a number, the address
// of a ManagerParams or a ManagerText, or the address of an output variable.
// The client library reads what the parameters point to into a
// ManagerRequest, and after the answer writes results back into the caller's
// variables and records, never more than the caller's text room. The card
// checks that a request carries the parts its message needs.

#include <cstdint>
#include <optional>
#include <string>

#include "bridge/aweman_abi.h"
#include "vcard/protocol/messages.hpp"

namespace vantel::vcard::protocol {

enum class ParamUse : std::uint8_t {
  Unused,
  Number,
  Params,     // address of a ManagerParams
  Text,       // address of a ManagerText
  Word16Out,  // address of a uint16_t the manager fills
  Int32Out,   // address of an int32_t the manager fills
  HandleOut,  // address of the AweManHandle the open message fills
};

// Whether the ManagerText carries a text to the manager or a room for one.
enum class TextUse : std::uint8_t { None, In, Out };

struct ManagerLayout {
  ParamUse param1 = ParamUse::Unused;
  ParamUse param2 = ParamUse::Unused;
  TextUse text = TextUse::None;
  bool UsesParams() const { return param1 == ParamUse::Params || param2 == ParamUse::Params; }
};

// nullopt for a message the manager does not know.
std::optional<ManagerLayout> LayoutOf(std::uint16_t message);

// --- Client side ------------------------------------------------------------

// The request as the caller's parameters give it; nullopt when a parameter
// that must be an address is null (or a text record has no text pointer).
std::optional<ManagerRequest> ReadManagerCall(std::uint16_t message, const ManagerLayout& layout,
                                              std::uintptr_t param1, std::uintptr_t param2);

// Writes the answer's output variables, record and text into the caller's
// memory that the parameters point to. A returned text is cut to the room
// the caller's ManagerText gave, terminating zero included.
void WriteManagerAnswer(const ManagerAnswer& answer, const ManagerLayout& layout, std::uintptr_t param1,
                        std::uintptr_t param2);

// --- Card side ----------------------------------------------------------------

// AWEMAN_OK when the request carries what its message needs; else the
// result to answer with (unknown message, missing record).
AweManResult CheckManagerRequest(const ManagerRequest& request);

// A text answer cut to the caller's room (terminating zero included).
ManagerTextOut FitText(std::string text, std::uint32_t room, std::uint16_t index);

}  // namespace vantel::vcard::protocol
