// The real engine adapter reaches libnotevia.so with its arguments in place:
// what it sends arrives at an in-process MIDI port.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/shell/keyboard/keyboard_engine.hpp"
#include "platform/mm/loopback.hpp"

namespace vantel::keyboard {
namespace {
using mm::LoopbackMessage;
using ::testing::ElementsAre;

TEST(NoteviaKeyboardEngine, SendsThroughTheOpenDevice) {
  mm::LoopbackOutputPort port("AWE32 MIDI Synth", 2, 3);
  NoteviaKeyboardEngine engine;
  engine.SetUseAweMan(false);
  ASSERT_TRUE(engine.StartMidi(0));
  EXPECT_FALSE(engine.StartMidi(0));  // already open
  engine.MidiMsg(MessageKind::Controller, 1, 7, 90);
  engine.MidiSetPatch(1, 5);
  engine.MidiPitchBend(1, 1000);
  engine.Awe32Nrpn(0, 21, 0);
  engine.FxNoteIn(MessageKind::NoteOn, 0, 60, 100);  // the effects are off: nothing more
  engine.KeyWasUsed(false);
  engine.SetMidiInParams({});
  engine.EndMidi();
  engine.MidiMsg(MessageKind::NoteOn, 0, 60, 100);  // no device: goes nowhere

  EXPECT_THAT(port.Messages(),
              ElementsAre(LoopbackMessage::Short(0x5A07B1), LoopbackMessage::Short(0x05C1),
                          LoopbackMessage::Short(0x0768E1), LoopbackMessage::Short(0x7F63B0),
                          LoopbackMessage::Short(0x1562B0), LoopbackMessage::Short(0x4006B0),
                          LoopbackMessage::Short(0x0026B0)));
}

}  // namespace
}  // namespace vantel::keyboard
