#pragma once
// Turns a MIDI byte stream, as a cable carries it, into complete messages:
// running status, real-time bytes between (or inside) other messages, System
// Exclusive of any length, and bytes that form no message. Allocates nothing;
// System Exclusive bytes are handed on one at a time so the receiver decides
// where they go.
//
// The handler needs:
//   void OnShort(uint32_t packed);   // complete short message, status in bits 0-7
//   void OnSysexByte(uint8_t byte);  // F0, the data bytes, and the closing F7
//   void OnSysexEnd(bool complete);  // after F7 (true), or cut short by a status (false)
//   void OnStray(uint32_t packed);   // bytes that formed no message, packed the same way

#include <cstdint>
#include <span>

namespace vantel::mm {

// Data bytes that follow `status` in a short message: 0..2, or -1 for a byte
// that does not start a short message (a data byte, F0, F7, F4, F5, F9, FD).
constexpr int ShortMessageDataLength(uint8_t status) {
  if (status < 0x80) return -1;
  if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 1 : 2;  // C0, D0 take one
  switch (status) {
    case 0xF1: case 0xF3: return 1;
    case 0xF2: return 2;
    case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 0;
    default: return -1;
  }
}

// The bytes of a packed short message as they go on the wire; 0 when bits 0-7
// hold no status that starts a short message.
constexpr int ShortMessageLength(uint32_t packed) {
  const int data = ShortMessageDataLength(static_cast<uint8_t>(packed & 0xFF));
  return data < 0 ? 0 : data + 1;
}

class MidiStreamParser {
 public:
  template <typename Handler>
  void Feed(uint8_t byte, Handler& handler) {
    if (byte >= 0xF8) {
      FeedRealTime(byte, handler);
    } else if (byte >= 0x80) {
      FeedStatus(byte, handler);
    } else {
      FeedData(byte, handler);
    }
  }

  template <typename Handler>
  void Feed(std::span<const uint8_t> bytes, Handler& handler) {
    for (uint8_t byte : bytes) Feed(byte, handler);
  }

  // Forgets a message in progress (without reporting it) and running status.
  void Reset() { *this = MidiStreamParser{}; }
  bool InSysex() const { return in_sysex_; }

 private:
  // Real-time bytes never disturb what they interrupt.
  template <typename Handler>
  void FeedRealTime(uint8_t byte, Handler& handler) {
    if (ShortMessageDataLength(byte) == 0) {
      handler.OnShort(byte);
    } else {
      handler.OnStray(byte);  // F9, FD: undefined
    }
  }

  template <typename Handler>
  void FeedStatus(uint8_t byte, Handler& handler) {
    if (in_sysex_) {
      in_sysex_ = false;
      if (byte == 0xF7) {
        handler.OnSysexByte(byte);
        handler.OnSysexEnd(true);
        return;
      }
      handler.OnSysexEnd(false);
    }
    if (status_ != 0) {  // the message before this status never completed
      handler.OnStray(Packed());
      status_ = 0;
    }
    if (byte >= 0xF0) running_ = 0;  // system messages cancel running status
    if (byte == 0xF0) {
      in_sysex_ = true;
      handler.OnSysexByte(byte);
      return;
    }
    const int length = ShortMessageDataLength(byte);
    if (length < 0) {
      handler.OnStray(byte);  // a lone F7, or F4/F5
      return;
    }
    if (byte < 0xF0) running_ = byte;
    Begin(byte, length);
    if (length == 0) Complete(handler);  // F6
  }

  template <typename Handler>
  void FeedData(uint8_t byte, Handler& handler) {
    if (in_sysex_) {
      handler.OnSysexByte(byte);
      return;
    }
    if (status_ == 0) {
      if (running_ == 0) {
        handler.OnStray(byte);
        return;
      }
      Begin(running_, ShortMessageDataLength(running_));
    }
    data_[count_++] = byte;
    if (count_ == needed_) Complete(handler);
  }

  void Begin(uint8_t status, int needed) {
    status_ = status;
    needed_ = static_cast<uint8_t>(needed);
    count_ = 0;
  }

  template <typename Handler>
  void Complete(Handler& handler) {
    handler.OnShort(Packed());
    status_ = 0;
  }

  uint32_t Packed() const {
    uint32_t packed = status_;
    for (uint8_t i = 0; i < count_; ++i) packed |= uint32_t{data_[i]} << (8 * (i + 1));
    return packed;
  }

  uint8_t status_ = 0;   // status of the message being collected, 0 none
  uint8_t running_ = 0;  // last channel status, 0 none
  uint8_t needed_ = 0;
  uint8_t count_ = 0;
  uint8_t data_[2] = {0, 0};
  bool in_sysex_ = false;
};

}  // namespace vantel::mm
