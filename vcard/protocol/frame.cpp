/*
 * Reads and writes the header in front of each protocol frame: magic, version, kind and payload
 * length, in that order. ParseFrame looks at the start of a receive buffer and tells a whole frame
 * from one that needs more bytes and from data that can never become valid. AppendHeader produces
 * the same layout, so a change to one needs the same change in the other.
 */
#include "vcard/protocol/frame.hpp"

#include <algorithm>
#include <vector>

#include "vcard/protocol/wire.hpp"

namespace vantel::vcard::protocol {

// ParseFrame rejects a kind not listed here even if FrameKind declares it, so a new kind has to be
// added to this switch as well.
bool IsKnownKind(std::uint16_t kind) {
  switch (static_cast<FrameKind>(kind)) {
    case FrameKind::Hello:
    case FrameKind::PortBatch:
    case FrameKind::Manager:
    case FrameKind::ShortMidi:
    case FrameKind::Status:
    case FrameKind::Presets:
    case FrameKind::Registers:
    case FrameKind::Wave:
    case FrameKind::KeepAlive:
    case FrameKind::HelloAnswer:
    case FrameKind::PortAnswer:
    case FrameKind::ManagerAnswer:
    case FrameKind::StatusAnswer:
    case FrameKind::PresetsAnswer:
    case FrameKind::RegistersAnswer:
    case FrameKind::WaveAnswer:
    case FrameKind::MonitorEvent:
    case FrameKind::Error:
      return true;
  }
  return false;
}

// Judges by number alone: 0x7F counts as a request and 0x80 does not, whether or not such a kind
// exists.
bool IsRequestKind(FrameKind kind) { return static_cast<std::uint16_t>(kind) < 0x80; }

std::string_view ErrorCodeName(ErrorCode code) {
  switch (code) {
    case ErrorCode::BadMagic: return "bad magic";
    case ErrorCode::BadVersion: return "unsupported protocol version";
    case ErrorCode::FrameTooLong: return "frame too long";
    case ErrorCode::UnknownKind: return "unknown frame kind";
    case ErrorCode::Malformed: return "malformed frame";
    case ErrorCode::Unexpected: return "unexpected frame";
    case ErrorCode::NotPermitted: return "not permitted";
    case ErrorCode::Busy: return "busy";
    case ErrorCode::Internal: return "internal error";
    case ErrorCode::ConnectionLost: return "connection lost";
    case ErrorCode::Idle: return "idle too long";
  }
  return "unknown error";
}

namespace {

ParsedFrame Invalid(ErrorCode code, std::string message) {
  ParsedFrame parsed;
  parsed.status = ParseStatus::Invalid;
  parsed.error = {code, std::move(message)};
  return parsed;
}

}  // namespace

ParsedFrame ParseFrame(std::span<const std::uint8_t> buffer) {
  // Garbage is recognised from its first wrong byte on, so a peer that
  // speaks another protocol is answered at once rather than waited for.
  const std::size_t magic_bytes = std::min(buffer.size(), sizeof Magic);
  // With two bytes received only those two are compared. An empty buffer passes and is reported as
  // incomplete just below.
  if (!std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(magic_bytes), Magic)) {
    return Invalid(ErrorCode::BadMagic, "not a card protocol frame");
  }
  if (buffer.size() < HeaderBytes) return {};

  ByteReader header(buffer.subspan(sizeof Magic, HeaderBytes - sizeof Magic));
  const std::uint16_t version = header.U16();
  const std::uint16_t kind = header.U16();
  const std::uint32_t length = header.U32();
  // The version is checked before kind and length, so a peer with another version is told about
  // that rather than about an unknown kind.
  if (version != ProtocolVersion) {
    return Invalid(ErrorCode::BadVersion, "protocol version " + std::to_string(version) +
                                              " is not supported (this card speaks version " +
                                              std::to_string(ProtocolVersion) + ")");
  }
  if (!IsKnownKind(kind)) return Invalid(ErrorCode::UnknownKind, "unknown frame kind " + std::to_string(kind));
  // Checked before waiting for the payload; otherwise a length of 0xFFFFFFFF would keep the
  // receiver collecting almost 4 GiB.
  if (length > MaxPayloadBytes) {
    return Invalid(ErrorCode::FrameTooLong, "a payload of " + std::to_string(length) + " bytes is longer than " +
                                                std::to_string(MaxPayloadBytes));
  }
  // The size check above keeps this subtraction from wrapping. With 10 bytes after the header and
  // a length of 12, the frame is still incomplete.
  if (buffer.size() - HeaderBytes < length) return {};

  ParsedFrame parsed;
  parsed.status = ParseStatus::Complete;
  // The payload is a view into buffer, not a copy, so it is valid only while the caller leaves
  // those bytes in place.
  parsed.frame = {static_cast<FrameKind>(kind), buffer.subspan(HeaderBytes, length)};
  // Bytes past this size belong to the next frame.
  parsed.size = HeaderBytes + length;
  return parsed;
}

// payload_bytes must equal what the caller appends next, or the receiver will look for the
// following frame at the wrong place.
void AppendHeader(std::vector<std::uint8_t>& out, FrameKind kind, std::size_t payload_bytes) {
  out.insert(out.end(), std::begin(Magic), std::end(Magic));
  ByteWriter writer(out);
  writer.U16(ProtocolVersion);
  writer.U16(static_cast<std::uint16_t>(kind));
  writer.U32(static_cast<std::uint32_t>(payload_bytes));
}

}  // namespace vantel::vcard::protocol
