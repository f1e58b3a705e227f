#pragma once
// Frames of the card protocol. Every frame, in both directions, is a 12-byte
// header and a payload:
//
//   offset 0  4 bytes  "AWEC"
//   offset 4  u16      protocol version (ProtocolVersion)
//   offset 6  u16      kind (FrameKind)
//   offset 8  u32      payload length, at most MaxPayloadBytes
//   offset 12          payload (layout per kind, messages.hpp)
//
// All numbers little-endian. A header is judged as soon as its bytes arrive:
// a wrong magic, version or kind, or a length beyond the limit, makes the
// frame invalid without waiting for the rest.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::vcard::protocol {

// 2: the greeting reports the card's base ports; file names in manager
// messages are absolute native paths (no longer DOS paths the card resolved).
// 3: the card closes a connection that says nothing for the idle limit its
// greeting reports, and KeepAlive frames keep one open; manager and wave
// answers carry the reason of a failure.
inline constexpr std::uint16_t ProtocolVersion = 3;
inline constexpr std::size_t HeaderBytes = 12;
inline constexpr std::size_t MaxPayloadBytes = 1 << 20;
inline constexpr std::uint8_t Magic[4] = {'A', 'W', 'E', 'C'};

enum class FrameKind : std::uint16_t {
  // Requests, client to card.
  Hello = 0x01,
  PortBatch = 0x02,
  Manager = 0x03,
  ShortMidi = 0x04,  // only on a MIDI connection; never answered
  Status = 0x05,
  Presets = 0x06,
  Registers = 0x07,
  Wave = 0x08,
  KeepAlive = 0x09,  // on any connection after Hello; never answered
  // Answers and events, card to client.
  HelloAnswer = 0x81,
  PortAnswer = 0x82,
  ManagerAnswer = 0x83,
  StatusAnswer = 0x85,
  PresetsAnswer = 0x86,
  RegistersAnswer = 0x87,
  WaveAnswer = 0x88,
  MonitorEvent = 0x90,
  Error = 0xFF,
};

bool IsKnownKind(std::uint16_t kind);
bool IsRequestKind(FrameKind kind);

// Why a frame or a conversation was refused; sent in an Error frame, after
// which the card closes the connection.
enum class ErrorCode : std::uint16_t {
  BadMagic = 1,
  BadVersion = 2,
  FrameTooLong = 3,
  UnknownKind = 4,
  Malformed = 5,     // the payload does not match its kind
  Unexpected = 6,    // a valid frame that this connection may not send now
  NotPermitted = 7,  // the peer is another user
  Busy = 8,          // too many connections
  Internal = 9,      // the card failed while answering
  ConnectionLost = 10,  // client side only: the card went away or sent garbage
  Idle = 11,            // the connection said nothing for the card's idle limit
};

struct ProtocolError {
  ErrorCode code;
  std::string message;
};

std::string_view ErrorCodeName(ErrorCode code);

struct FrameView {
  FrameKind kind;
  std::span<const std::uint8_t> payload;
};

enum class ParseStatus { Incomplete, Complete, Invalid };

struct ParsedFrame {
  ParseStatus status = ParseStatus::Incomplete;
  FrameView frame{};        // when Complete
  std::size_t size = 0;     // bytes of the complete frame, header included
  ProtocolError error{};    // when Invalid
};

// Looks at the start of `buffer`: a complete frame, not enough bytes yet, or
// a header that can never become a valid frame.
ParsedFrame ParseFrame(std::span<const std::uint8_t> buffer);

// The 12 header bytes for a payload of `payload_bytes`.
void AppendHeader(std::vector<std::uint8_t>& out, FrameKind kind, std::size_t payload_bytes);

}  // namespace vantel::vcard::protocol
