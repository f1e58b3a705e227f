// MmMidiSink on the loopback backend (VANTEL_MIDI=loopback).

#include "platform/media/smf/midi_sink.hpp"

#include <gtest/gtest.h>

#include "platform/mm/loopback.hpp"

namespace vantel::media {
namespace {

using mm::LoopbackMessage;

TEST(MmMidiSink, SendsShortAndSysExMessagesToItsDevice) {
  auto port = std::make_unique<mm::LoopbackOutputPort>("Sink Test Synth");
  ASSERT_EQ(mm::MidiOutGetNumDevs(), 1u);
  std::string reason;
  std::unique_ptr<MmMidiSink> sink = MmMidiSink::Open(0, &reason);
  ASSERT_NE(sink, nullptr) << reason;
  const std::vector<std::uint8_t> gm_on = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
  EXPECT_TRUE(sink->SendShort(0x643C90));
  EXPECT_TRUE(sink->SendSysEx(gm_on));
  EXPECT_EQ(port->Messages(), (std::vector<LoopbackMessage>{LoopbackMessage::Short(0x643C90), LoopbackMessage::Long(gm_on)}));

  // A device that keeps a long message for ever is reset, so the message's
  // header is never left in its queue.
  port->HoldLongMessages(true);
  EXPECT_FALSE(sink->SendSysEx(gm_on));
  port->HoldLongMessages(false);
  EXPECT_TRUE(sink->SendShort(0x403C80));

  port.reset();  // the port goes away under the open device
  EXPECT_FALSE(sink->SendShort(0x643C90));
  EXPECT_FALSE(sink->SendSysEx(gm_on));
}

TEST(MmMidiSink, ADeviceThatDoesNotOpenGivesTheReason) {
  mm::LoopbackOutputPort port("Only Synth");
  ASSERT_EQ(mm::MidiOutGetNumDevs(), 1u);
  std::string reason;
  EXPECT_EQ(MmMidiSink::Open(5, &reason), nullptr);
  EXPECT_EQ(reason, "The device number is out of range.");
}

}  // namespace
}  // namespace vantel::media
