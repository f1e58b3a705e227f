// The FX Manager page against the real virtual card: a private awe32d on a
// socket of its own (no audio, MIDI on in-process loopback ports, its kept
// settings in a folder of the test), reached through the real libaweman.so
// and the port-I/O backend "card", as users run it. What the card's
// registers hold is read through a connection of the test's own.

#include <signal.h>

#include <QTest>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "bridge/aweman_abi.h"
#include "tests/app/effects/private_card.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "vcard/portio/virtual_card_port_io.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::IsEmpty;
using namespace std::chrono_literals;
namespace protocol = vcard::protocol;

using effects_testing::kRate;
using effects_testing::LeftChannel;
using effects_testing::PrivateCard;
using effects_testing::Rms;

// A REVERB.DAT record: the name in its 20-character field, then the words.
std::string ReverbRecord(const std::string& name, const card::ReverbBlock& words) {
  std::string record(21, '\0');
  record[0] = char(name.size());
  record.replace(1, name.size(), name);
  for (const std::uint16_t word : words) {
    record += char(word & 0xFF);
    record += char(word >> 8);
  }
  return record;
}

class FxManagerCardTest : public ShellTest {
 protected:
  FxManagerCardTest() {
    ::setenv("AWE32_SOCKET", socket_.c_str(), 1);
    ::unsetenv("BLASTER");
    ::unsetenv("VANTEL_PORTIO");
    // The program's entry registers the virtual card's ports; so does the test.
    vcard::RegisterVirtualCardPortIo();
  }
  ~FxManagerCardTest() override { ::unsetenv("AWE32_SOCKET"); }

  TfrmPiano& StartWindow(const std::string& general) {
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=4\r\n" + general);
    TfrmPiano& window = Start(true);
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    page_ = window.FxManagerPage;
    return window;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }

  vantel::test::TempDir runtime_;
  std::filesystem::path socket_ = runtime_.path() / "awe32" / "card.sock";
  vcard::test::CardCleanup cleanup_{runtime_.path()};
  std::optional<PrivateCard> card_;
  const CurrentMessageService bridge_messages_{messages_};
  QPointer<fx_manager::TFxManagerPage> page_;
};

TEST_F(FxManagerCardTest, ChosenTestedAndResetVariationsReachTheCardsRegisters) {
  card::ReverbBlock custom{};
  for (std::size_t i = 0; i < custom.size(); ++i) custom[i] = std::uint16_t(card::ReverbPresets[2][i] ^ 0x0004);
  TempHome::Write(home_.Home() / "REVERB.DAT", ReverbRecord("Near room", custom));
  card_.emplace(socket_, runtime_.path() / "state", "null", "fx manager test");
  StartWindow("Reverb=8\r\nChorus=3\r\n");
  EXPECT_THAT(Texts(), IsEmpty());
  ASSERT_NE(page_, nullptr);

  // Start-up applied the custom reverb and Chorus 4.
  protocol::RegisterSnapshot registers = card_->Registers();
  EXPECT_EQ(registers.reverb, custom);
  EXPECT_EQ(registers.chorus_words, card::ChorusPresets[3].words);
  EXPECT_EQ(registers.chorus_preset, 3);

  // Hall 2 chosen from the list.
  page_->CstReverb->setCurrentIndex(4);
  emit page_->CstReverb->activated(4);
  registers = card_->Registers();
  EXPECT_EQ(registers.reverb, card::ReverbPresets[4]);
  EXPECT_EQ(registers.reverb_preset, 4);

  // Chorus words edited and tested.
  page_->ChParm1->SetValue(0xE6A0);
  page_->ChParm3->SetValue(0xBC50);
  page_->ChParm5->SetValue(0x00000140);
  page_->BTestChorus->click();
  registers = card_->Registers();
  EXPECT_EQ(registers.chorus_words, (std::array<std::uint16_t, 3>{0xE6A0, card::ChorusPresets[3].words[1], 0xBC50}));
  EXPECT_EQ(registers.chorus_doublewords[1], 0x00000140u);
  EXPECT_EQ(registers.chorus_preset, -1) << "no built-in variation any more";

  // The reset, then the equaliser and the selected variations through the
  // card's manager, with the Mixer page's digital tone (6 and 6).
  page_->EfxReset->click();
  EXPECT_THAT(Texts(), IsEmpty());
  registers = card_->Registers();
  EXPECT_EQ(registers.reverb_preset, 4);
  EXPECT_EQ(registers.chorus_preset, 3);
  EXPECT_EQ(registers.bass, 6);
  EXPECT_EQ(registers.treble, 6);
}

// Room 1 then Hall 2, chosen on the page between two equal notes: the hall's
// tail after the note is released is much louder, in the sound the card
// rendered.
TEST_F(FxManagerCardTest, ChoosingHall2LengthensTheRenderedReverbTail) {
  const std::filesystem::path wave = runtime_.path() / "take.wav";
  const std::filesystem::path bank = runtime_.path() / "tones.sf2";
  vantel::test::FixtureFont font;
  font.presets = {{"Sine", 0, 0, vantel::test::Waveform::Sine, 0.5, {}}};
  vantel::test::WriteFile(bank, vantel::test::BuildSf2(font));
  card_.emplace(socket_, runtime_.path() / "state", "file:" + wave.string(), "fx manager test");
  card_->UseBank(bank);
  StartWindow("Reverb=0\r\nChorus=0\r\n");
  ASSERT_NE(page_, nullptr);
  // Full reverb send, no chorus; sent again after each page change, whose
  // bracket sends the channels' recorded controllers.
  const auto set_up_channel = [this] {
    for (const auto& [status, data1, data2] : {std::tuple{0xB0, 0, 0}, std::tuple{0xC0, 0, 0}, std::tuple{0xB0, 7, 127},
                                               std::tuple{0xB0, 91, 127}, std::tuple{0xB0, 93, 0}}) {
      card_->Send(status, data1, data2);
    }
  };
  const auto play = [this] {
    card_->Send(0x90, 69, 127);
    std::this_thread::sleep_for(500ms);
    card_->Send(0x80, 69, 0);
  };
  set_up_channel();
  std::this_thread::sleep_for(200ms);
  play();  // in Room 1
  std::this_thread::sleep_for(2500ms);
  page_->CstReverb->setCurrentIndex(4);
  emit page_->CstReverb->activated(4);
  set_up_channel();
  std::this_thread::sleep_for(200ms);
  play();  // in Hall 2
  std::this_thread::sleep_for(2500ms);
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(card_->Registers().reverb_preset, 4);
  Stop();
  ASSERT_TRUE(card_->Stop());

  const std::vector<float> left = LeftChannel(wave);
  float peak = 0;
  for (const float sample : left) peak = std::max(peak, std::abs(sample));
  ASSERT_GT(peak, 0.01f) << "the notes sounded";
  // Each note's start: the first sample above a thirty-second of the peak,
  // the second one looked for once the first note's tail has had 2.5 s.
  const auto onset_after = [&](std::size_t from) {
    while (from < left.size() && std::abs(left[from]) * 32 < peak) ++from;
    return from;
  };
  const std::size_t room = onset_after(0);
  const std::size_t hall = onset_after(room + std::size_t(2.7 * kRate));
  ASSERT_LT(hall, left.size());
  // The tails: from 0.2 s after the release, for a second.
  const double room_tail = Rms(left, room, 0.7, 1.7);
  const double hall_tail = Rms(left, hall, 0.7, 1.7);
  const double db = 20 * std::log10(std::max(hall_tail, 1e-7) / std::max(room_tail, 1e-7));
  std::printf("[ measured ] reverb tail Hall 2 against Room 1 through the page: %+.2f dB\n", db);
  RecordProperty("measured", std::to_string(db) + " dB");
  EXPECT_GT(db, 6.0);
}

}  // namespace
}  // namespace vantel::shell::testing
