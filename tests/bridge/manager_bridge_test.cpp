/*
 * Drives ManagerBridge against a scripted libaweman.so and checks what reaches the manager, what
 * comes back and what the user is shown. A test usually scripts an answer through manager_->,
 * calls a routine on bridge_, then looks at the recorded calls, at AWEMANERROR and at the captured
 * message boxes. The script has to be set before the routine runs, and reset() drops script and
 * record together, so anything scripted earlier must be set again after it. The later tests add
 * threads, because the last result is kept per thread and per bridge while sends may race with
 * closing.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/bridge/test_support.hpp"

namespace vantel::bridge::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr AweManHandle kHandle = 0x5A17;  // what the scripted manager hands out
// Nonzero, because the manager answers 0 for success.
constexpr AweManResult kFailure = 5;

// ---- opening and closing ----

TEST_F(BridgeTest, OpenPassesTheHandleVariableAndLaterMessagesCarryTheHandle) {
  ASSERT_TRUE(bridge_.OPENAWEMAN());
  bridge_.CLEARSBK(1);

  // A snapshot of the record: messages sent after this line do not appear in it.
  const auto calls = manager_.Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The open itself carries handle 0, as none has been handed out yet; param1 is the address the
  // manager writes it to.
  EXPECT_EQ(calls[0].handle, 0u);
  EXPECT_EQ(calls[0].message, AWEMAN_OPEN);
  EXPECT_NE(calls[0].param1, 0u);
  EXPECT_EQ(calls[0].param2, 0u);
  EXPECT_EQ(calls[1].handle, kHandle);
  EXPECT_EQ(bridge_.AWEMANERROR(), 0);
}

// A second open is refused inside the bridge: it returns false without sending AWEMAN_OPEN, yet it
// still clears the last result.
TEST_F(BridgeTest, OpeningTwiceFailsAndLeavesTheManagerOpen) {
  Open();
  // Leaves a nonzero last result behind, so that the clearing by the refused open can be seen.
  manager_->queue_result(AWEMAN_CLEAR_SBK, kFailure);
  bridge_.CLEARSBK(1);
  ASSERT_EQ(bridge_.AWEMANERROR(), kFailure);

  EXPECT_FALSE(bridge_.OPENAWEMAN());
  EXPECT_EQ(bridge_.AWEMANERROR(), 0) << "the last result is cleared first";
  EXPECT_TRUE(bridge_.IsOpen());
  EXPECT_EQ(manager_.CallsOf(AWEMAN_OPEN).size(), 1u);
  // The refused open must not have dropped the handle, so a message sent now still arrives.
  bridge_.CLEARSBK(2);
  EXPECT_EQ(manager_.Last().message, AWEMAN_CLEAR_SBK);
}

TEST_F(BridgeTest, AManagerRefusingToOpenLeavesTheBridgeClosedUntilItAgrees) {
  // One queued answer serves one message: the first open gets the error and the next one gets 0.
  manager_->queue_result(AWEMAN_OPEN, AWEMAN_ERR_NO_CARD);
  EXPECT_FALSE(bridge_.OPENAWEMAN());
  EXPECT_EQ(bridge_.AWEMANERROR(), AWEMAN_ERR_NO_CARD);
  // Dropped by the closed bridge, so the count below stays at 1, the refused open alone.
  bridge_.CLEARSBK(1);
  EXPECT_EQ(manager_->call_count(), 1u);

  EXPECT_TRUE(bridge_.OPENAWEMAN());
  EXPECT_TRUE(bridge_.IsOpen());
  // A refused open is reported through the return value and AWEMANERROR only, not through a box.
  EXPECT_THAT(boxes_.Shown(), IsEmpty());
}

TEST_F(BridgeTest, CloseSendsTheCloseMessageAndReportsItsFailure) {
  Open();
  bridge_.CLOSEAWEMAN();
  EXPECT_FALSE(bridge_.IsOpen());
  EXPECT_EQ(manager_.Last().message, AWEMAN_CLOSE);
  EXPECT_EQ(manager_.Last().handle, kHandle);
  EXPECT_THAT(boxes_.Shown(), IsEmpty());

  // Opening again proves that a close leaves the bridge reusable; Open() also empties the boxes,
  // so the one counted below comes from the close.
  Open();
  manager_->queue_result(AWEMAN_CLOSE, kFailure);
  bridge_.CLOSEAWEMAN();
  EXPECT_FALSE(bridge_.IsOpen()) << "a failed close still closes";
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "Cannot Close AWEMAN.DLL!");
  EXPECT_EQ(boxes_.Shown()[0].caption, "Error");
  EXPECT_EQ(bridge_.AWEMANERROR(), kFailure);
}

// ---- every message, its fields and its error text ----

struct MessageCase {
  const char* name;
  // Run twice by the tests, once answered with 0 and once with a failure, so it must not depend on
  // earlier calls.
  std::function<void(ManagerBridge&)> call;
  std::uint16_t message;
  const char* error;  // nullptr: failures show nothing
  // Looks at the message as sent by the succeeding run only.
  std::function<void(const FakeAwemanCall&)> check;
};

// For messages whose two parameters are plain numbers; where a parameter is an address, the cases
// check the record behind it or that it is not 0.
void ExpectParams(const FakeAwemanCall& call, std::uintptr_t param1, std::uintptr_t param2) {
  EXPECT_EQ(call.param1, param1);
  EXPECT_EQ(call.param2, param2);
}

// The size is the one the bridge declares, not the measured length. For most texts it is the
// length plus the terminator: the 11 characters of C:\SF\A.SF2 are passed as 12.
void ExpectPassedText(const FakeAwemanCall& call, std::string_view text, std::uint32_t size, std::uint16_t index) {
  EXPECT_EQ(std::string_view(call.text), text);
  EXPECT_EQ(call.text_size, size);
  EXPECT_EQ(call.text_index, index);
}

// One table for both tests that walk all these routines, built on first use. Numbers are packed as
// first times 65536 plus second where two share a parameter: AWESENDMIDI(0x0040, 0x3C90) has to
// arrive as 0x403C90. Bank 0 becomes 128 for CLEARINSTR and SLOADINSTR but stays 0 for AWECLEARWAV
// and LOADINSTR, which is why those have cases of their own.
const std::vector<MessageCase>& MessageCases() {
  static const std::vector<MessageCase> cases = {
      {"SELECTSYNBANK", [](ManagerBridge& b) { b.SELECTSYNBANK(3); }, AWEMAN_SELECT_SYNTH_BANK,
       "Cannot set synth bank !", [](const FakeAwemanCall& c) { ExpectParams(c, 3, 0); }},
      {"CLEARSBK", [](ManagerBridge& b) { b.CLEARSBK(5); }, AWEMAN_CLEAR_SBK, "Cannot clear user bank !",
       [](const FakeAwemanCall& c) { ExpectParams(c, 5, 0); }},
      {"CLEARINSTR bank 0", [](ManagerBridge& b) { b.CLEARINSTR(0, 7); }, AWEMAN_CLEAR_INSTRUMENT,
       "Cannot clear instrument !", [](const FakeAwemanCall& c) { ExpectParams(c, 128, 7); }},
      {"CLEARINSTR bank 3", [](ManagerBridge& b) { b.CLEARINSTR(3, 7); }, AWEMAN_CLEAR_INSTRUMENT,
       "Cannot clear instrument !", [](const FakeAwemanCall& c) { ExpectParams(c, 3, 7); }},
      {"AWECLEARWAV keeps bank 0", [](ManagerBridge& b) { b.AWECLEARWAV(0, 9); }, AWEMAN_CLEAR_INSTRUMENT, nullptr,
       [](const FakeAwemanCall& c) { ExpectParams(c, 0, 9); }},
      {"LOADSBK", [](ManagerBridge& b) { b.LOADSBK(2, Bytes("C:\\SF\\A.SF2")); }, AWEMAN_LOAD_SBK,
       "Cannot load C:\\SF\\A.SF2",
       [](const FakeAwemanCall& c) {
         EXPECT_EQ(c.param1, 2u);
         ExpectPassedText(c, "C:\\SF\\A.SF2", 12, 0);
       }},
      {"SETSYNTHPATH", [](ManagerBridge& b) { b.SETSYNTHPATH(1, Bytes("C:\\GS.SF2")); }, AWEMAN_SET_SYNTH_PATH,
       "Cannot set Synth Path !",
       [](const FakeAwemanCall& c) {
         // The size is a fixed 255 here, although the path has only 9 characters, and the synth
         // number travels as the text record's index.
         EXPECT_EQ(c.param2, 0u);
         ExpectPassedText(c, "C:\\GS.SF2", 255, 1);
       }},
      {"LOADINSTR keeps bank 0", [](ManagerBridge& b) { b.LOADINSTR(0, 5, Bytes("X.SF2"), 3); },
       AWEMAN_LOAD_INSTRUMENT, "Cannot Load instrument !",
       [](const FakeAwemanCall& c) {
         // LOADINSTR passes bank 0 through, unlike SLOADINSTR below.
         EXPECT_EQ(c.params.bank, 0);
         EXPECT_EQ(c.params.program, 5);
         EXPECT_EQ(c.text_source, 3u);
         ExpectPassedText(c, "X.SF2", 6, 0);
       }},
      {"SLOADINSTR places bank 0 at 128", [](ManagerBridge& b) { b.SLOADINSTR(0, 5, Bytes("X.SF2"), 3, 8); },
       AWEMAN_LOAD_INSTRUMENT, "Cannot Load instrument !",
       [](const FakeAwemanCall& c) {
         EXPECT_EQ(c.params.bank, 128);
         EXPECT_EQ(c.params.program, 5);
         // The source preset takes the low 16 bits and the source bank the bits above: 3 + 8 *
         // 65536 = 524291.
         EXPECT_EQ(c.text_source, 3u + 8u * 65536u);
         ExpectPassedText(c, "X.SF2", 6, 0);
       }},
      {"SLOADINSTR bank 2", [](ManagerBridge& b) { b.SLOADINSTR(2, 127, Bytes("Y.SF2"), 0, 1); },
       AWEMAN_LOAD_INSTRUMENT, "Cannot Load instrument !",
       [](const FakeAwemanCall& c) {
         // Only bank 0 is moved; any other bank, such as 2, goes out unchanged.
         EXPECT_EQ(c.params.bank, 2);
         EXPECT_EQ(c.params.program, 127);
         EXPECT_EQ(c.text_source, 65536u);
       }},
      {"AWELOADWAV", [](ManagerBridge& b) { b.AWELOADWAV(2, 7, Bytes("C:\\W.WAV")); }, AWEMAN_LOAD_WAVE,
       "Cannot load .wav file !",
       [](const FakeAwemanCall& c) {
         // Bank and program share param1: 2 * 65536 + 7 = 131079. The path goes in the text
         // record.
         EXPECT_EQ(c.param1, 2u * 65536u + 7u);
         ExpectPassedText(c, "C:\\W.WAV", 9, 0);
       }},
      {"SETEFX", [](ManagerBridge& b) { b.SETEFX(3, 4); }, AWEMAN_SET_EFFECTS, "Cannot set EFX !",
       [](const FakeAwemanCall& c) {
         EXPECT_EQ(c.param2, 0u);
         EXPECT_EQ(c.params.reverb_type, 3);
         EXPECT_EQ(c.params.chorus_type, 4);
       }},
      {"SETFXEQ", [](ManagerBridge& b) { b.SETFXEQ(1, 2, 9, 10); }, AWEMAN_SET_EFFECTS_EQ,
       "Cannot send FXEQ message !",
       [](const FakeAwemanCall& c) {
         EXPECT_EQ(c.params.reverb_type, 1);
         EXPECT_EQ(c.params.chorus_type, 2);
         EXPECT_EQ(c.params.bass, 9);
         EXPECT_EQ(c.params.treble, 10);
       }},
      {"AWESENDMIDI", [](ManagerBridge& b) { b.AWESENDMIDI(0x0040, 0x3C90); }, AWEMAN_SEND_MIDI, nullptr,
       [](const FakeAwemanCall& c) { ExpectParams(c, 0x403C90, 0); }},
      {"GETSYNBANK", [](ManagerBridge& b) { b.GETSYNBANK(); }, AWEMAN_GET_SYNTH_BANK,
       "Cannot get synth emulation info !",
       [](const FakeAwemanCall& c) {
         EXPECT_EQ(c.param2, 0u);
         // The emulation is asked for with a text record, so the manager needs a buffer to write
         // to even though the routine returns only the index.
         EXPECT_EQ(c.text_size, 128u);
         EXPECT_NE(c.text_pointer, 0u);
       }},
      {"GETEFX",
       [](ManagerBridge& b) {
         std::int16_t r = 0, ch = 0;
         b.GETEFX(r, ch);
       },
       AWEMAN_GET_EFFECTS, "Cannot get EFX settings!", [](const FakeAwemanCall& c) { EXPECT_EQ(c.param2, 0u); }},
      {"GETEQ",
       [](ManagerBridge& b) {
         // The same message as GETEFX; the two routines differ in the fields they hand back and in
         // their error text.
         std::int16_t bass = 0, treble = 0;
         b.GETEQ(bass, treble);
       },
       AWEMAN_GET_EFFECTS, "Cannot get EQ settings!", [](const FakeAwemanCall& c) { EXPECT_EQ(c.param2, 0u); }},
      {"AWEGETVER", [](ManagerBridge& b) { b.AWEGETVER(); }, AWEMAN_GET_VERSION, "Cannot get AWEMAN version !",
       [](const FakeAwemanCall& c) {
         // Both parameters are addresses, one for each half of the version.
         EXPECT_NE(c.param1, 0u);
         EXPECT_NE(c.param2, 0u);
       }},
      {"GETAWE32RAM",
       [](ManagerBridge& b) {
         std::int32_t total = 0, free_memory = 0;
         b.GETAWE32RAM(total, free_memory);
       },
       AWEMAN_GET_DRAM_INFO, "Cannot get AWE DRAM info!", [](const FakeAwemanCall& c) { EXPECT_NE(c.param1, 0u); }},
  };
  return cases;
}

// Runs every table entry twice, first succeeding and then failing, with one message expected from
// the first run and the exact box text from the second.
TEST_F(BridgeTest, EachRoutineSendsItsMessageAndShowsItsErrorTextOnFailure) {
  Open();
  for (const MessageCase& each : MessageCases()) {
    SCOPED_TRACE(each.name);
    // Makes the count of 1 below hold for each entry. The bridge stays open across it, since the
    // handle is kept on the bridge's side.
    manager_->reset();
    each.call(bridge_);
    ASSERT_EQ(manager_->call_count(), 1u);
    const FakeAwemanCall call = manager_.Last();
    EXPECT_EQ(call.message, each.message);
    EXPECT_EQ(call.handle, kHandle);
    each.check(call);
    EXPECT_EQ(bridge_.AWEMANERROR(), 0);
    EXPECT_THAT(boxes_.Shown(), IsEmpty());

    // Queued after the successful run, so that only the second call fails.
    manager_->queue_result(each.message, kFailure);
    each.call(bridge_);
    EXPECT_EQ(bridge_.AWEMANERROR(), kFailure);
    if (each.error == nullptr) {
      EXPECT_THAT(boxes_.Shown(), IsEmpty());
    } else {
      ASSERT_EQ(boxes_.Shown().size(), 1u);
      EXPECT_EQ(boxes_.Shown()[0].text, each.error);
      EXPECT_EQ(boxes_.Shown()[0].caption, "Error");
    }
    // Resetting the manager does not touch the boxes, and one left over would break the next
    // entry's count.
    boxes_.Clear();
  }
}

TEST_F(BridgeTest, AFailureShowsTheManagersReasonBelowItsErrorText) {
  Open();
  for (const MessageCase& each : MessageCases()) {
    SCOPED_TRACE(each.name);
    manager_->reset();
    // \x97 is a single byte that has to reach the box unchanged. The space behind it matters: a
    // hex escape swallows every hex digit that follows.
    manager_->set_reason("not enough sample memory: needs 141 MB, 28 MB free \x97 start the card with --dram 256");
    each.call(bridge_);
    EXPECT_EQ(manager_->reason_asks(), 0u) << "a success asks for no reason";

    manager_->queue_result(each.message, kFailure);
    each.call(bridge_);
    // The reason is fetched with a further request to the manager, and its answer must not replace
    // the failure the caller is about to look at.
    EXPECT_EQ(bridge_.AWEMANERROR(), kFailure) << "asking why is not the last result";
    if (each.error == nullptr) {
      EXPECT_THAT(boxes_.Shown(), IsEmpty());
      EXPECT_EQ(manager_->reason_asks(), 0u) << "no box, no reason asked";
    } else {
      // Error text and reason share one box, parted by a carriage return.
      EXPECT_THAT(boxes_.Texts(),
                  ElementsAre(std::string(each.error) +
                              "\rnot enough sample memory: needs 141 MB, 28 MB free \x97 start the card with --dram 256"));
    }
    boxes_.Clear();
  }
}

// SetUp leaves no reason set, so the bridge asks once, gets an empty text and must not append a
// dangling carriage return.
TEST_F(BridgeTest, AManagerWithoutAReasonShowsTheErrorTextAlone) {
  Open();
  manager_->queue_result(AWEMAN_LOAD_SBK, kFailure);
  bridge_.LOADSBK(1, Bytes("C:\\SBK\\BIG.SF2"));
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot load C:\\SBK\\BIG.SF2"));
  EXPECT_EQ(manager_->reason_asks(), 1u);
}

// ---- answers ----

TEST_F(BridgeTest, VersionIsMajorTimesHundredPlusMinor) {
  Open();
  manager_->set_version(1, 43);
  // 1 * 100 + 43 = 143.
  EXPECT_EQ(bridge_.AWEGETVER(), 143);
  manager_->queue_result(AWEMAN_GET_VERSION, kFailure);
  // The version is still scripted as 1.43, so the 0 comes from the failure alone.
  EXPECT_EQ(bridge_.AWEGETVER(), 0);
}

TEST_F(BridgeTest, SampleMemoryIsReportedInKilobytes) {
  Open();
  // Counted in 16-bit words, 512 to the kilobyte: 1048576 / 512 = 2048 and 524288 / 512 = 1024.
  manager_->set_dram(1048576, 524288);
  std::int32_t total = -1;
  std::int32_t free_memory = -1;
  bridge_.GETAWE32RAM(total, free_memory);
  EXPECT_EQ(total, 2048);
  EXPECT_EQ(free_memory, 1024);
}

TEST_F(BridgeTest, SampleMemoryVariablesAreDividedEvenWhenTheManagerFails) {
  Open();
  manager_->queue_result(AWEMAN_GET_DRAM_INFO, kFailure);  // writes nothing
  // The conversion runs on whatever the caller's variables hold, so after a failure 1024 turns
  // into 2 and 2048 into 4. Callers cannot take the values as unchanged.
  std::int32_t total = 1024;
  std::int32_t free_memory = 2048;
  bridge_.GETAWE32RAM(total, free_memory);
  EXPECT_EQ(total, 2);
  EXPECT_EQ(free_memory, 4);
}

TEST_F(BridgeTest, ActiveEmulationComesFromTheTextRecordsIndex) {
  Open();
  manager_->set_emulation(2);
  EXPECT_EQ(bridge_.GETSYNBANK(), 2);
}

// Each field has a value of its own, so a field read from or written to the wrong place shows up
// in the comparison.
ManagerParams EffectsOfTheCard() {
  ManagerParams p{};
  p.word0 = 11;
  p.word3 = 33;
  p.word4 = 44;
  p.reverb_type = 5;
  p.chorus_type = 6;
  p.bass = 7;
  p.treble = 8;
  p.word9 = 99;
  p.word10 = 100;
  return p;
}

TEST_F(BridgeTest, EffectsAreReadFromTheParameterRecord) {
  Open();
  const ManagerParams card = EffectsOfTheCard();
  manager_->set_effects(&card);
  std::int16_t reverb = 0, chorus = 0, bass = 0, treble = 0;
  bridge_.GETEFX(reverb, chorus);
  bridge_.GETEQ(bass, treble);
  EXPECT_THAT((std::vector<int>{reverb, chorus, bass, treble}), ElementsAre(5, 6, 7, 8));
}

// SETREVERB and SETCHORUS each send two messages, a read and then a write, so that the settings
// they do not change keep the card's values. With the open and GETEFX in front, that makes six
// calls.
TEST_F(BridgeTest, SettingOneEffectReadsTheOthersFirstAndClearsWord3) {
  Open();
  const ManagerParams card = EffectsOfTheCard();
  manager_->set_effects(&card);
  std::int16_t reverb = 0, chorus = 0;
  bridge_.GETEFX(reverb, chorus);  // the manager's answer sets word 3
  bridge_.SETREVERB(2);
  bridge_.SETCHORUS(3);

  const auto calls = manager_.Calls();
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_THAT((std::vector<int>{calls[2].message, calls[3].message, calls[4].message, calls[5].message}),
              ElementsAre(AWEMAN_GET_EFFECTS, AWEMAN_SET_EFFECTS, AWEMAN_GET_EFFECTS, AWEMAN_SET_EFFECTS));
  // GETEFX left 33 in this word; it must be back to 0 before the record goes out again.
  EXPECT_EQ(calls[2].params.word3, 0);
  EXPECT_EQ(calls[3].params.reverb_type, 2);
  EXPECT_EQ(calls[3].params.chorus_type, 6);
  EXPECT_EQ(calls[3].params.bass, 7);
  EXPECT_EQ(calls[4].params.word3, 0);
  // The scripted card does not take over what is set, so a fresh read gives 5 again, while a value
  // remembered from SETREVERB would be 2.
  EXPECT_EQ(calls[5].params.reverb_type, 5) << "the card's reverb, read again";
  EXPECT_EQ(calls[5].params.chorus_type, 3);
}

// The bridge keeps one parameter record between calls, and a routine fills in only its own fields.
// The rest goes out as the manager last wrote it, apart from word3, which is cleared.
TEST_F(BridgeTest, WordsTheBridgeDoesNotOwnKeepWhatTheManagerLeft) {
  Open();
  const ManagerParams card = EffectsOfTheCard();
  manager_->set_effects(&card);
  std::int16_t reverb = 0, chorus = 0;
  bridge_.GETEFX(reverb, chorus);
  bridge_.SETEFX(1, 2);
  bridge_.SLOADINSTR(4, 5, Bytes("A.SF2"), 0, 0);

  const ManagerParams sent = manager_.CallsOf(AWEMAN_SET_EFFECTS).at(0).params;
  EXPECT_THAT((std::vector<int>{sent.word0, sent.word3, sent.word4, sent.word9, sent.word10}),
              ElementsAre(11, 0, 44, 99, 100));
  // The reverb of 1 is left from SETEFX: loading an instrument does not clear the effect fields.
  const ManagerParams instrument = manager_.Last().params;
  EXPECT_THAT((std::vector<int>{instrument.word0, instrument.word4, instrument.reverb_type, instrument.word10}),
              ElementsAre(11, 44, 1, 100));
}

TEST_F(BridgeTest, ReadingEffectsBeforeSettingOneReportsOnlyForReverb) {
  Open();
  // Answers are queued per message, so this one hits the read and the write that follows still
  // succeeds.
  manager_->queue_result(AWEMAN_GET_EFFECTS, kFailure);
  bridge_.SETREVERB(1);
  manager_->queue_result(AWEMAN_GET_EFFECTS, kFailure);
  bridge_.SETCHORUS(1);
  // The single box is SETREVERB's; SETCHORUS passes over the same failed read in silence.
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot get EFX !"));
  EXPECT_EQ(manager_.CallsOf(AWEMAN_SET_EFFECTS).size(), 2u) << "the settings are written back all the same";
}

TEST_F(BridgeTest, WritingOneEffectBackReportsItsFailure) {
  Open();
  // The read in front succeeds, so the box can only come from the write.
  manager_->queue_result(AWEMAN_SET_EFFECTS, kFailure);
  bridge_.SETREVERB(1);
  manager_->queue_result(AWEMAN_SET_EFFECTS, kFailure);
  bridge_.SETCHORUS(1);
  EXPECT_THAT(boxes_.Texts(), ElementsAre("Cannot set EFX !", "Cannot set EFX !"));
  EXPECT_EQ(boxes_.Shown().at(1).caption, "Error");
  EXPECT_EQ(bridge_.AWEMANERROR(), kFailure);
}

// ---- texts read back ----

struct TextCase {
  const char* name;
  std::function<void(ManagerBridge&, ResultBuffer&)> call;
  std::uint16_t message;
  // The buffer size the manager is told, terminator included.
  std::uint32_t room;
  const char* error;
};

// Each routine runs three times: with a text that fits, with one that is too long, and with a
// failure during which the manager writes its text anyway.
TEST_F(BridgeTest, TextsAreReadIntoTheResultAndEmptyOnFailure) {
  const std::vector<TextCase> cases = {
      {"GETSBK", [](ManagerBridge& b, ResultBuffer& t) { b.GETSBK(ResultText(t), 4); }, AWEMAN_GET_SBK_INFO, 200,
       "Cannot get SBK info !"},
      {"GETSYNTHPATH", [](ManagerBridge& b, ResultBuffer& t) { b.GETSYNTHPATH(ResultText(t), 2); },
       AWEMAN_GET_SYNTH_PATH, 255, "Cannot Get Synth Path !"},
      {"GETINSTRDESC", [](ManagerBridge& b, ResultBuffer& t) { b.GETINSTRDESC(ResultText(t), 0, 12); },
       AWEMAN_GET_INSTRUMENT_INFO, 255, "Cannot get instrument info !"},
      {"AWEGETWAV", [](ManagerBridge& b, ResultBuffer& t) { b.AWEGETWAV(ResultText(t), 12); },
       AWEMAN_GET_WAVE_INFO, 255, "Cannot get WAV info !"},
  };
  Open();
  for (const TextCase& each : cases) {
    SCOPED_TRACE(each.name);
    manager_->reset();
    manager_->set_text(each.message, "C:\\SF\\Grand Piano");
    ResultBuffer text{};
    each.call(bridge_, text);
    EXPECT_EQ(Unprefixed(text), "C:\\SF\\Grand Piano");
    const FakeAwemanCall call = manager_.Last();
    EXPECT_EQ(call.message, each.message);
    EXPECT_EQ(call.text_size, each.room);
    // The first byte of the result is its length, so the manager writes from the second one on.
    EXPECT_EQ(call.text_pointer, AddressOf(text.data() + 1)) << "straight into the result";
    EXPECT_THAT(boxes_.Shown(), IsEmpty());

    manager_->set_text(each.message, std::string(300, 'x').c_str());
    each.call(bridge_, text);
    // One byte of the room goes to the terminator: 200 leaves 199 characters and 255 leaves 254.
    EXPECT_EQ(std::uint32_t{text[0]}, each.room - 1) << "cut to the room given";

    manager_->queue_result(each.message, kFailure);  // the manager still writes its text
    each.call(bridge_, text);
    // The length byte alone makes the result empty; what the manager wrote may still lie behind
    // it.
    EXPECT_EQ(text[0], 0);
    EXPECT_THAT(boxes_.Texts(), ElementsAre(each.error));
    boxes_.Clear();
  }
}

TEST_F(BridgeTest, TextReadsCarryTheirBankProgramOrIndex) {
  Open();
  ResultBuffer text{};
  bridge_.GETSBK(ResultText(text), 4);
  EXPECT_EQ(manager_.Last().param1, 4u);
  EXPECT_NE(manager_.Last().param2, 0u);
  bridge_.GETSYNTHPATH(ResultText(text), 2);
  EXPECT_EQ(manager_.Last().text_index, 2);
  bridge_.GETINSTRDESC(ResultText(text), 0, 12);
  // GETINSTRDESC passes bank 0 as it is, unlike CLEARINSTR and SLOADINSTR.
  EXPECT_EQ(manager_.Last().params.bank, 0) << "no bank 128 here";
  EXPECT_EQ(manager_.Last().params.program, 12);
  bridge_.AWEGETWAV(ResultText(text), 17);
  EXPECT_EQ(manager_.Last().text_index, 17);
}

// ---- the manager not open ----

TEST_F(BridgeTest, WithTheManagerClosedNothingReachesItAndResultsAreEmpty) {
  Open();
  bridge_.CLOSEAWEMAN();
  // Taken after the close, so the opening and closing messages are already counted and any later
  // growth is a leak through the closed bridge.
  const std::size_t calls = manager_->call_count();
  const ManagerParams card = EffectsOfTheCard();
  // Gives a read that got through something to write, which would then overwrite the 77 and 78
  // below.
  manager_->set_effects(&card);

  std::int16_t a = 77, b = 78;
  std::int32_t total = 79, free_memory = 80;
  ResultBuffer text{};
  // Puts a stale length into the result before each read, so a 0 afterwards proves that this very
  // read emptied it.
  auto garbled = [&text]() -> ResultText {
    text[0] = 9;
    return ResultText(text);
  };
  EXPECT_EQ(bridge_.AWEGETVER(), 0);
  EXPECT_EQ(bridge_.GETSYNBANK(), 0);
  bridge_.GETAWE32RAM(total, free_memory);
  bridge_.GETEFX(a, b);
  bridge_.GETEQ(a, b);
  // Numbers given by reference stay exactly as they were; even the division to kilobytes is
  // skipped, or 79 and 80 would both be 0.
  EXPECT_THAT((std::vector<int>{a, b, total, free_memory}), ElementsAre(77, 78, 79, 80));
  for (auto read : std::vector<std::function<void()>>{
           [&] { bridge_.GETSBK(garbled(), 1); }, [&] { bridge_.GETSYNTHPATH(garbled(), 1); },
           [&] { bridge_.GETINSTRDESC(garbled(), 1, 1); }, [&] { bridge_.AWEGETWAV(garbled(), 1); }}) {
    read();
    EXPECT_EQ(text[0], 0);
  }
  bridge_.AWESENDMIDI(0, 0x90);
  bridge_.SETREVERB(1);
  bridge_.SETCHORUS(1);
  bridge_.SETEFX(1, 1);
  bridge_.SETFXEQ(1, 1, 1, 1);
  bridge_.SELECTSYNBANK(1);
  bridge_.SETSYNTHPATH(1, Bytes("A"));
  bridge_.LOADSBK(1, Bytes("A"));
  bridge_.CLEARSBK(1);
  bridge_.LOADINSTR(1, 1, Bytes("A"), 1);
  bridge_.SLOADINSTR(1, 1, Bytes("A"), 1, 1);
  bridge_.CLEARINSTR(1, 1);
  bridge_.AWECLEARWAV(1, 1);
  bridge_.AWELOADWAV(1, 1, Bytes("A"));
  bridge_.LOADVSF(Bytes("C:\\A.VSF"));
  // Closing a closed bridge sends nothing and shows no error.
  bridge_.CLOSEAWEMAN();
  EXPECT_EQ(manager_->call_count(), calls);
  EXPECT_THAT(boxes_.Shown(), IsEmpty());

  // The one routine here that complains when the manager is closed, and it does so even for a line
  // that holds no entry.
  bridge_.LOADVSFINSTR(Bytes("* even a comment"));
  ASSERT_EQ(boxes_.Shown().size(), 1u);
  EXPECT_EQ(boxes_.Shown()[0].text, "AWEMAN Not OPEN!");
  EXPECT_EQ(boxes_.Shown()[0].caption, "Error!");
  EXPECT_EQ(manager_->call_count(), calls);
}

// ---- the send path from other threads ----

TEST_F(BridgeTest, SendsFromAnotherThreadNeverReachAClosedManager) {
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop.load()) bridge_.AWESENDMIDI(0x0040, 0x3C90);
  });
  for (int cycle = 0; cycle < 50; ++cycle) {
    ASSERT_TRUE(bridge_.OPENAWEMAN());
    const std::size_t opened_at = manager_->call_count();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits until at least one send has arrived in this cycle, so that the close meets a busy
    // sender. The deadline keeps the test from hanging if none comes; the final count then falls
    // short.
    while (manager_->call_count() == opened_at && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    bridge_.CLOSEAWEMAN();
  }
  stop.store(true);
  // The sender must be finished before the totals are read.
  sender.join();
  EXPECT_EQ(manager_->sends_while_closed(), 0u);
  // One send awaited in each of the 50 cycles.
  EXPECT_GE(manager_.CallsOf(AWEMAN_SEND_MIDI).size(), 50u);
}

// ---- the last result belongs to the thread that sent the message ----

TEST_F(BridgeTest, AFailedLoadStaysTheLoadingThreadsResultWhileAnotherThreadSends) {
  Open();
  // Started after Open(), so that its sends reach the manager instead of being dropped.
  Flood flood([this] { bridge_.AWESENDMIDI(0x0040, 0x3C90); });
  // The failure is queued for AWEMAN_LOAD_SBK only, so the flood's sends cannot use it up; they
  // succeed and would overwrite a result shared between threads.
  const FloodedLoads loads = LoadUnderFlood(manager_, boxes_, AWEMAN_LOAD_SBK, kFailure, [this] {
    bridge_.LOADSBK(1, Bytes("C:\\SF\\A.SF2"));
    return bridge_.AWEMANERROR();
  });
  EXPECT_EQ(loads.not_seen_failing, 0) << "of " << kLoadsUnderFlood << " failed loads, with " << flood.Sent()
                                       << " sends between";
  // A send shows no box even when it fails, so the number of boxes is exactly the number of loads.
  EXPECT_EQ(loads.boxes, kLoadsUnderFlood) << "each failed load shows its error";
}

// Runs `work` on a thread of its own and returns what AWEMANERROR said
// there afterwards.
AweManResult OnAnotherThread(ManagerBridge& bridge, const std::function<void()>& work) {
  // Needs no atomic: the join below puts the write before the read.
  AweManResult result = -1;
  std::thread([&] {
    work();
    result = bridge.AWEMANERROR();
  }).join();
  return result;
}

TEST_F(BridgeTest, EachThreadSeesTheResultOfItsOwnLastMessage) {
  Open();
  manager_->queue_result(AWEMAN_CLEAR_SBK, kFailure);
  // This failure belongs to the test's own thread and must survive the other threads' sends that
  // follow.
  bridge_.CLEARSBK(1);

  EXPECT_EQ(OnAnotherThread(bridge_, [&] { bridge_.AWESENDMIDI(0x0040, 0x3C90); }), AWEMAN_OK);
  manager_->queue_result(AWEMAN_SEND_MIDI, AWEMAN_ERR_NO_CARD);
  EXPECT_EQ(OnAnotherThread(bridge_, [&] { bridge_.AWESENDMIDI(0x0040, 0x3C90); }), AWEMAN_ERR_NO_CARD)
      << "a sending thread sees its own send's failure";
  // Each call starts a new thread, so neither of the earlier results may show up in it.
  EXPECT_EQ(OnAnotherThread(bridge_, [] {}), AWEMAN_OK) << "a thread that sent nothing has nothing to report";
  EXPECT_EQ(bridge_.AWEMANERROR(), kFailure) << "the window thread's own result is untouched";

  bridge_.AWESENDMIDI(0x0040, 0x3C90);
  EXPECT_EQ(bridge_.AWEMANERROR(), AWEMAN_OK) << "on one thread, the most recent message of any kind";
}

// The two flags fix the order: the sender fails first, then this thread opens, and only then does
// the sender look at its result again.
TEST_F(BridgeTest, OpeningClearsOnlyTheOpeningThreadsResult) {
  Open();
  manager_->queue_result(AWEMAN_SEND_MIDI, kFailure);
  std::atomic<bool> failed{false};
  std::atomic<bool> reopened{false};
  AweManResult sender_after_reopen = -1;
  std::thread sender([&] {
    bridge_.AWESENDMIDI(0x0040, 0x3C90);
    failed.store(true);
    while (!reopened.load()) std::this_thread::yield();
    sender_after_reopen = bridge_.AWEMANERROR();
  });
  while (!failed.load()) std::this_thread::yield();
  manager_->queue_result(AWEMAN_CLEAR_SBK, kFailure);
  // Gives this thread a failure of its own, so that both threads have one when the open clears a
  // single result.
  bridge_.CLEARSBK(1);
  // Refused because the bridge is already open, but the clearing happens all the same.
  EXPECT_FALSE(bridge_.OPENAWEMAN());
  EXPECT_EQ(bridge_.AWEMANERROR(), AWEMAN_OK);
  reopened.store(true);
  sender.join();
  EXPECT_EQ(sender_after_reopen, kFailure);
}

TEST_F(BridgeTest, ABridgeMadeAfterAnotherWasDestroyedStartsWithoutItsResult) {
  // Made in the same place, so nothing but the bridge's identity tells them
  // apart.
  std::optional<ManagerBridge> bridge;
  bridge.emplace();
  ASSERT_TRUE(bridge->OPENAWEMAN());
  manager_->queue_result(AWEMAN_CLEAR_SBK, kFailure);
  bridge->CLEARSBK(1);
  ASSERT_EQ(bridge->AWEMANERROR(), kFailure);
  // Kept only to compare addresses; it is not followed once the bridge is gone.
  const ManagerBridge* place = &*bridge;
  bridge.reset();
  bridge.emplace();
  // Without the same address the test would prove nothing, as a result looked up by address alone
  // would not be found either.
  ASSERT_EQ(&*bridge, place);
  EXPECT_EQ(bridge->AWEMANERROR(), AWEMAN_OK);
}

TEST_F(BridgeTest, TwoBridgesOnOneThreadKeepTheirResultsApart) {
  Open();
  ManagerBridge other;
  ASSERT_TRUE(other.OPENAWEMAN());
  // One failure for two messages: bridge_ takes it and the other bridge gets 0.
  manager_->queue_result(AWEMAN_CLEAR_SBK, kFailure);
  bridge_.CLEARSBK(1);
  other.CLEARSBK(1);
  // Read after the other bridge's success, which would have replaced it if the thread kept one
  // result for all bridges.
  EXPECT_EQ(bridge_.AWEMANERROR(), kFailure);
  EXPECT_EQ(other.AWEMANERROR(), AWEMAN_OK);
}

}  // namespace
}  // namespace vantel::bridge::testing
