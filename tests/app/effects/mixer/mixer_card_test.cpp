// The Mixer page against the real virtual card: a private awe32d on a socket
// of its own (MIDI on in-process loopback ports, its kept settings in a
// folder of the test), reached through the real libaweman.so and the port-I/O
// backend "card", as users run it. What the card holds is checked through a
// connection of the test's own, and what it sounds like in the wave file it
// renders.

#include <QTest>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <signal.h>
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

class MixerCardTest : public ShellTest {
 protected:
  MixerCardTest() {
    ::setenv("AWE32_SOCKET", socket_.c_str(), 1);
    ::unsetenv("BLASTER");
    ::unsetenv("VANTEL_PORTIO");
    vcard::RegisterVirtualCardPortIo();
  }
  ~MixerCardTest() override { ::unsetenv("AWE32_SOCKET"); }

  void StartCard(const std::string& audio = "null") { card_.emplace(socket_, runtime_.path() / "state", audio, "mixer test"); }

  TfrmPiano& StartWindow() {
    TempHome::Write(home_.Home() / "VANTEL.INI", "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=5\r\n");
    TfrmPiano& window = Start(true);
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    page_ = window.MixerPage;
    return window;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }

  vantel::test::TempDir runtime_;
  std::filesystem::path socket_ = runtime_.path() / "awe32" / "card.sock";
  // A card that outlived its process (should the test crash) goes too.
  vcard::test::CardCleanup cleanup_{runtime_.path()};
  std::optional<PrivateCard> card_;
  const CurrentMessageService bridge_messages_{messages_};
  QPointer<mixer::TMixerPage> page_;
};

TEST_F(MixerCardTest, ThePagesWritesReachTheCardAndTheNextStartShowsThemAgain) {
  StartCard();
  StartWindow();
  EXPECT_THAT(Texts(), IsEmpty());
  ASSERT_NE(page_, nullptr);
  // The card's power-on mixer: full levels, the tone in the middle, both
  // inputs switched on at level 0 (start-up leaves them so).
  EXPECT_EQ(page_->SldMaster->Value(), 31);
  EXPECT_EQ(page_->sldTreble->Value(), 8);
  EXPECT_EQ(page_->LGain->text(), "x1");
  EXPECT_TRUE(page_->kLineIn->isChecked());
  EXPECT_TRUE(page_->kCD->isChecked());
  EXPECT_TRUE(card_->Registers().line_on);

  page_->SldMaster->SetValue(20);
  page_->SCD->SetValue(12);
  emit page_->SGain->OnUpClick(page_->SGain);
  page_->kLineIn->click();
  EXPECT_THAT(Texts(), IsEmpty());
  const protocol::RegisterSnapshot registers = card_->Registers();
  EXPECT_EQ(registers.mixer[0x30 - protocol::FirstMixerRegister], 20 << 3);
  EXPECT_EQ(registers.mixer[0x31 - protocol::FirstMixerRegister], 20 << 3);
  EXPECT_EQ(registers.mixer[0x36 - protocol::FirstMixerRegister], 12 << 3);
  EXPECT_EQ(registers.mixer[0x42 - protocol::FirstMixerRegister], 0x40);
  EXPECT_FALSE(registers.line_on);
  EXPECT_TRUE(registers.cd_on);

  Stop();
  StartWindow();
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(page_->SldMaster->Value(), 20);
  EXPECT_EQ(page_->LMaster->text(), "20");
  EXPECT_EQ(page_->SCD->Value(), 12);
  EXPECT_EQ(page_->LGain->text(), "x2");
  EXPECT_FALSE(page_->kLineIn->isChecked());
  EXPECT_TRUE(page_->kCD->isChecked());
}

// 2 dB a step: the master slider moved from 31 to 10 in the middle of a held
// note takes the card's output 42 dB down.
TEST_F(MixerCardTest, MovingTheMasterSliderLowersTheRenderedSound) {
  const std::filesystem::path wave = runtime_.path() / "take.wav";
  const std::filesystem::path bank = runtime_.path() / "tones.sf2";
  vantel::test::FixtureFont font;
  font.presets = {{"Sine", 0, 0, vantel::test::Waveform::Sine, 0.5, {}}};
  vantel::test::WriteFile(bank, vantel::test::BuildSf2(font));
  StartCard("file:" + wave.string());
  card_->UseBank(bank);
  StartWindow();
  ASSERT_NE(page_, nullptr);
  EXPECT_EQ(page_->SldMaster->Value(), 31);
  // x4 keeps the quiet part well above the file's last bits.
  emit page_->SGain->OnUpClick(page_->SGain);
  emit page_->SGain->OnUpClick(page_->SGain);
  for (const auto& [status, data1, data2] : {std::tuple{0xB0, 0, 0}, std::tuple{0xC0, 0, 0},
                                             std::tuple{0xB0, 7, 127}, std::tuple{0xB0, 91, 0},
                                             std::tuple{0xB0, 93, 0}}) {
    card_->Send(status, data1, data2);
  }
  std::this_thread::sleep_for(200ms);
  card_->Send(0x90, 69, 127);
  std::this_thread::sleep_for(900ms);
  page_->SldMaster->SetValue(10);
  std::this_thread::sleep_for(900ms);
  card_->Send(0x80, 69, 0);
  std::this_thread::sleep_for(200ms);
  EXPECT_THAT(Texts(), IsEmpty());
  Stop();
  ASSERT_TRUE(card_->Stop());

  const std::vector<float> left = LeftChannel(wave);
  float peak = 0;
  for (const float sample : left) peak = std::max(peak, std::abs(sample));
  ASSERT_GT(peak, 0.01f) << "the note sounded";
  std::size_t onset = 0;
  while (onset < left.size() && std::abs(left[onset]) * 32 < peak) ++onset;
  const double loud = Rms(left, onset, 0.2, 0.7);
  const double quiet = Rms(left, onset, 1.15, 1.65);
  const double db = 20 * std::log10(std::max(quiet, 1e-7) / loud);
  std::printf("[ measured ] master 31 -> 10 through the page: %.2f dB (expected -42 dB)\n", db);
  RecordProperty("measured", std::to_string(db) + " dB");
  EXPECT_NEAR(db, -42.0, 2.0);
}

}  // namespace
}  // namespace vantel::shell::testing
