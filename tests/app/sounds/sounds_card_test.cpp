// The Sounds page against the real virtual card: a private awe32d on a
// socket of its own (no audio, MIDI on in-process loopback ports), reached
// through libnotevia's bridge and the real libaweman.so, as users run it.
// What the card holds is checked through a connection of the test's own.

#include <QGuiApplication>
#include <QTest>
#include <map>
#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/sounds/card_wave_player.hpp"
#include "tests/app/shell/shell_fixture.hpp"
#include "app/sounds/info/tfrm_sbk.hpp"
#include "app/sounds/vsf/tfrm_vsf.hpp"
#include "tests/fixtures/child_process.hpp"
#include "tests/fixtures/sf2_writer.hpp"
#include "tests/vcard/daemon/card_cleanup.hpp"
#include "vcard/protocol/daemon_launcher.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace protocol = vcard::protocol;

// Three presets of bank 0 in a small SoundFont named "Test bank".
vantel::test::FixtureFont SmallFont(std::uint32_t sample_frames = 4400) {
  // The presets differ only in name and program, and their bank stays at the fixture's default. A
  // test that needs a large file raises sample_frames.
  vantel::test::FixtureFont font;
  for (const auto& [name, program] : {std::pair{"Alpha", 0}, std::pair{"Beta", 1}, std::pair{"Gamma", 2}}) {
    vantel::test::FixturePreset preset;
    preset.name = name;
    preset.program = std::uint16_t(program);
    font.presets.push_back(preset);
  }
  font.sample_frames = sample_frames;
  return font;
}

// A private card, started by the test and stopped with it.
class PrivateCard {
 public:
  // Starts the daemon without audio output on the given socket and returns once a control
  // connection is up, waiting up to 20 seconds. The child needs time to open its socket, so
  // connecting once straight away could come too early.
  explicit PrivateCard(const std::filesystem::path& socket, unsigned dram_megabytes)
      : process_({AWE32D_PATH, "--audio", "null", "--socket", socket.string(), "--dram",
                  std::to_string(dram_megabytes)},
                 Options()) {
    connection_.emplace(
        protocol::WaitForCard(socket, protocol::Role::Control, "sounds test", std::chrono::seconds(20)));
  }

  // Asks the daemon afresh at each call over the test's own connection. What it returns is the
  // card's state and not what the window believes.
  protocol::StatusSnapshot Status() {
    return connection_->CallFor<protocol::StatusSnapshot>(protocol::StatusRequest{});
  }
  std::vector<protocol::PresetEntry> Presets(int bank) {
    return connection_->CallFor<protocol::PresetList>(protocol::PresetsRequest{std::uint16_t(bank)}).presets;
  }
  protocol::WaveAnswer Wave() {
    return connection_->CallFor<protocol::WaveAnswer>(protocol::WaveRequest{protocol::WaveOp::Query, {}, 0.0});
  }

 private:
  // The loopback setting keeps MIDI inside the process, and the null streams detach the daemon
  // from the test's input and output. With end_with_parent the daemon doesn't outlive a test
  // program that dies.
  static vantel::test::ChildOptions Options() {
    vantel::test::ChildOptions options;
    options.environment = {{"VANTEL_MIDI", "loopback"}};
    options.input = vantel::test::ChildStream::Null;
    options.output = vantel::test::ChildStream::Null;
    options.end_with_parent = true;
    return options;
  }

  // Declared before the connection, so the connection is closed first and the process ended after
  // it.
  vantel::test::ChildProcess process_;
  std::optional<protocol::CardConnection> connection_;
};

class SoundsCardTest : public ShellTest {
 protected:
  // The socket's path has to be in the environment before the window or a wave player looks for
  // the card. Setting it here means that a test which starts no card still can't reach one the
  // user has running.
  SoundsCardTest() {
    ::setenv("AWE32_SOCKET", socket_.c_str(), 1);
    ::unsetenv("BLASTER");
  }
  ~SoundsCardTest() override { ::unsetenv("AWE32_SOCKET"); }

  void StartCard(unsigned dram_megabytes = 28) { card_.emplace(socket_, dram_megabytes); }

  // The window on the Sounds page, its browser in C:\SOUNDS\.
  TfrmPiano& StartWindow() {
    // Must be on disk before Start, which opens the window on these settings.
    TempHome::Write(home_.Home() / "VANTEL.INI",
                    "[General]\r\nSBPort=220\r\nEmuBase=620\r\nLastPage=2\r\nSBKPath=C:\\SOUNDS\\\r\n");
    TfrmPiano& window = Start(true);
    window.show();
    EXPECT_TRUE(WaitUntil([&] { return window.isVisible(); }));
    // Fetched after the start, since the page belongs to the window. The QPointer becomes null if
    // the page is deleted.
    page_ = window.SoundsPage;
    return window;
  }

  std::filesystem::path Sounds() const { return home_.Home() / "SOUNDS"; }
  void WriteFont(const std::string& name, const vantel::test::FixtureFont& font) const {
    std::filesystem::create_directories(Sounds());
    vantel::test::WriteFile(Sounds() / name, vantel::test::BuildSf2(font));
  }
  void WriteTone(const std::string& name, double seconds) const {
    std::filesystem::create_directories(Sounds());
    // Whole frames at 22050 Hz: 0.5 seconds give 11025. The fraction is cut off.
    const auto frames = std::size_t(seconds * 22050);
    const std::vector<std::int16_t> points = vantel::test::SinePoints(441.0, 22050, frames, 0.5);
    vantel::test::WriteFile(Sounds() / name, vantel::test::BuildWave(points, 22050));
  }

  void DoubleClickFile(const QString& name) {
    // MatchFixedString compares the whole name without regard to case. Exactly one match is
    // required, because the click below goes to the first item found.
    const QList<QListWidgetItem*> items = page_->SBKFileBox->findItems(name, Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    QListWidget* list = page_->SBKFileBox;
    const QPoint at = list->visualItemRect(items.front()).center();
    // Sends the sequence a real double-click makes: a click that selects the file, then the second
    // press and its release.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
  }
  void SelectFile(const char* name) { ASSERT_TRUE(page_->Browser().SelectFile(name)) << name; }
  void ChooseEmulation(int index) {
    page_->SelectSyn->setCurrentIndex(index);
    // Changing the index from code doesn't emit activated, which Qt sends only for a user's
    // choice, so the signal is emitted by hand.
    emit page_->SelectSyn->activated(index);
  }
  QString Line(int program) const { return window_->KeyboardPage->UInstr->item(program)->text(); }
  std::string DriverIni() const { return TempHome::Read(home_.Windows() / "SBWIN.INI"); }
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    // Keeps the messages in the order shown, so a test can compare the full list and notice an
    // extra box as well as a missing one.
    for (const dialogs::Message& message : messages_.Shown()) texts.push_back(message.text);
    return texts;
  }
  static bool HasGm() { return std::filesystem::exists(vantel::test::FluidR3Gm); }

  vantel::test::TempDir runtime_;
  std::filesystem::path socket_ = runtime_.path() / "awe32" / "card.sock";
  // A card that outlived its process (should the test crash) goes too.
  vcard::test::CardCleanup cleanup_{runtime_.path()};
  // Declared after the folder, the socket path and the cleanup, so the card is stopped before the
  // cleanup runs and the folder is removed.
  std::optional<PrivateCard> card_;
  const CurrentMessageService bridge_messages_{messages_};
  QPointer<sounds::TSoundsPage> page_;
};

TEST_F(SoundsCardTest, TheKeyboardPageShowsTheCardsGmProgramsAndFreeMemoryFromTheStart) {
  if (!HasGm()) GTEST_SKIP() << "no General MIDI SoundFont installed";
  StartCard();
  TfrmPiano& window = StartWindow();
  EXPECT_THAT(Texts(), IsEmpty()) << "no box, an empty user bank 1 included";
  const std::vector<protocol::PresetEntry> gm = card_->Presets(0);
  ASSERT_EQ(gm.size(), 128u);
  ASSERT_EQ(window.KeyboardPage->UInstr->count(), 128);
  for (const protocol::PresetEntry& preset : gm) {
    // The program is written in base 10 with at least three digits, padded with zeros: program 5
    // becomes "005: " and the name.
    const QString expected = QStringLiteral("%1: %2").arg(preset.program, 3, 10, QChar('0')).arg(
        QString::fromStdString(preset.name));
    EXPECT_EQ(Line(preset.program), expected);
  }
  // The gauge counts kilobytes: 28 MB * 1024 = 28672. It starts full, so the General MIDI programs
  // take nothing from the memory shown.
  EXPECT_EQ(window.RAMGauge->Maximum(), 28672);
  EXPECT_EQ(window.RAMGauge->Value(), 28672);
  EXPECT_EQ(page_->SelectSyn->itemText(0), "FLUIDR3_GM.SF2");
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 0);
  EXPECT_EQ(page_->LSynth->text(), "from Z:\\usr\\share\\sounds\\sf2\\");
  EXPECT_EQ(page_->LNrInstr->text(), "");
  EXPECT_FALSE(window.KeyboardPage->BInstClear->isEnabled());
}

TEST_F(SoundsCardTest, ASoundFontFromTheBrowserFillsBank5AndPlays) {
  StartCard();
  WriteFont("TEST.SF2", SmallFont());
  TfrmPiano& window = StartWindow();
  // The bank is chosen before the double-click, which loads the file into whatever bank the spin
  // box shows.
  page_->SpinBank->SetValue(5);
  DoubleClickFile("TEST.SF2");
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_THAT(DriverIni(), HasSubstr("[UserBank]\r\nB005=C:\\SOUNDS\\TEST.SF2\r\n"));
  EXPECT_EQ(page_->LSBKFile->text(), "TEST.SF2");
  EXPECT_EQ(page_->LSBKdescr->text(), "Test bank");
  EXPECT_EQ(page_->LNrInstr->text(), "3 presets defined");
  EXPECT_LT(window.RAMGauge->Value(), window.RAMGauge->Maximum());
  const protocol::StatusSnapshot status = card_->Status();
  ASSERT_EQ(status.banks.size(), 1u);
  EXPECT_EQ(status.banks[0].bank, 5);
  // free_words counts 16-bit words, and 512 of them make a kilobyte: 28672 on the gauge would be
  // 14680064 words.
  EXPECT_EQ(std::int64_t(status.free_words) / 512, window.RAMGauge->Value());

  // The Keyboard page on bank 5: the user's presets marked, the rest from
  // the emulation.
  window.KeyboardPage->SUBank->SetValue(5);
  EXPECT_EQ(Line(0), QStringLiteral("000\u00AB Alpha"));
  EXPECT_EQ(Line(2), QStringLiteral("002\u00AB Gamma"));
  EXPECT_FALSE(Line(3).contains(QChar(0xAB)));
  window.KeyboardPage->UInstr->setCurrentRow(1);  // as the user's click
  // The program change travels to the card on its own path, so the status is polled until the
  // channel has followed.
  EXPECT_TRUE(WaitUntil([&] {
    const protocol::ChannelEntry channel = card_->Status().channels.at(0);
    return channel.source == protocol::ChannelSource::UserBank && channel.preset == "Beta";
  })) << "the upper keyboard's channel plays the loaded preset";

  page_->BSBKClear->click();
  EXPECT_EQ(page_->LSBKFile->text(), "");
  EXPECT_EQ(page_->LNrInstr->text(), "");
  // Clearing keeps the key and empties its value; the line itself stays in the file.
  EXPECT_THAT(DriverIni(), HasSubstr("B005=\r\n"));
  EXPECT_TRUE(card_->Status().banks.empty());
  EXPECT_EQ(window.RAMGauge->Value(), window.RAMGauge->Maximum());
  EXPECT_FALSE(Line(0).contains(QChar(0xAB)));
}

TEST_F(SoundsCardTest, AFileLargerThanTheFreeMemoryIsRefusedByTheCard) {
  StartCard(1);  // 1 MB of sample memory
  // 600000 frames of 2 bytes are 1.2 million bytes, and three presets need 3.6 million. Divided by
  // 1024 * 1024 that is the 3.4 MB in the message, which rounds up to the 4 it suggests for
  // --dram.
  WriteFont("BIG.SF2", SmallFont(600000));  // three presets of 1.2 MB each
  TfrmPiano& window = StartWindow();
  EXPECT_EQ(window.RAMGauge->Maximum(), 1024);
  // Something else on the gauge, so the refresh after the failure shows.
  window.RAMGauge->SetRange(0, 1);
  window.RAMGauge->SetValue(0);
  page_->SpinBank->SetValue(5);
  DoubleClickFile("BIG.SF2");
  // The bridge's text, and below it the card's reason, in Windows-1252.
  EXPECT_THAT(Texts(), ElementsAre("Cannot load C:\\SOUNDS\\BIG.SF2\rnot enough sample memory: needs 3.4 MB, "
                                   "1.0 MB free \x97 start the card with --dram 4"));
  // A refused file must leave no trace: no key in the INI file, no name on the page and no bank on
  // the card.
  EXPECT_THAT(DriverIni(), Not(HasSubstr("B005")));
  EXPECT_EQ(page_->LSBKFile->text(), "");
  EXPECT_EQ(page_->LNrInstr->text(), "");
  EXPECT_EQ(window.RAMGauge->Maximum(), 1024);
  EXPECT_EQ(window.RAMGauge->Value(), 1024);
  EXPECT_TRUE(card_->Status().banks.empty());
  // The busy cursor has to be taken off on the failing path too.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SoundsCardTest, AWaveBecomesProgram12OfBank0) {
  StartCard();
  WriteTone("TONE.WAV", 0.5);
  TfrmPiano& window = StartWindow();
  // The row selected on the Keyboard page decides which program the wave becomes, so it is set
  // before the double-click.
  window.KeyboardPage->UInstr->setCurrentRow(12);  // the keyboard is on bank 0
  DoubleClickFile("TONE.WAV");
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(Line(12), QStringLiteral("012\u00AB TONE.WAV"));
  EXPECT_TRUE(window.KeyboardPage->BInstClear->isEnabled());
  // A wave is a single instrument and not a user bank, so the bank's file label stays empty and no
  // [UserBank] section is written.
  EXPECT_EQ(page_->LSBKFile->text(), "");
  EXPECT_THAT(DriverIni(), Not(HasSubstr("[UserBank]")));
  const protocol::StatusSnapshot status = card_->Status();
  ASSERT_EQ(status.instruments.size(), 1u);
  EXPECT_EQ(status.instruments[0].bank, 0);
  EXPECT_EQ(status.instruments[0].program, 12);

  window.KeyboardPage->BInstClear->click();
  EXPECT_FALSE(Line(12).contains(QChar(0xAB)));
  EXPECT_TRUE(card_->Status().instruments.empty());
}

TEST_F(SoundsCardTest, AnEmulationChangeDropsTheSingleInstrumentsMarks) {
  StartCard();
  WriteFont("TEST.SF2", SmallFont());
  // Preset 1 of TEST.SF2 as program 12 of the keyboards on bank 0.
  TempHome::Write(Sounds() / "ONE.VSF", "000:012=000:001-C:\\SOUNDS\\TEST.SF2/Beta\r\n");
  StartWindow();
  DoubleClickFile("ONE.VSF");
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_EQ(Line(12), QStringLiteral("012\u00AB Beta"));
  EXPECT_THAT(DriverIni(), Not(HasSubstr("[UserBank]")));

  SelectFile("TEST.SF2");
  page_->LS_GS->trigger();  // the GS emulation from TEST.SF2, and switch to it
  EXPECT_THAT(Texts(), IsEmpty());
  // The page's own list must move to the GS entry, although the change came from the menu and not
  // from the list.
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 1);
  EXPECT_EQ(page_->SelectSyn->itemText(1), "TEST.SF2");
  EXPECT_EQ(page_->LSynth->text(), "from C:\\SOUNDS\\");
  EXPECT_EQ(Line(12), QStringLiteral("012: ")) << "the single instrument went with the old emulation";
  EXPECT_EQ(Line(0), QStringLiteral("000: Alpha"));
  EXPECT_THAT(DriverIni(), HasSubstr("Synthesizer=1\r\n"));
  EXPECT_THAT(DriverIni(), HasSubstr("GS=C:\\SOUNDS\\TEST.SF2\r\n"));
  EXPECT_TRUE(card_->Status().instruments.empty());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(SoundsCardTest, AFailingEmulationChangeKeepsTheListOnTheActiveItem) {
  StartCard();
  StartWindow();
  // Remembered before the attempt, to show afterwards that the old emulation's programs are still
  // listed.
  const QString gm_first = Line(0);
  ChooseEmulation(2);  // MT32: no bank file on this card
  EXPECT_THAT(Texts(), ElementsAre("Cannot set synth bank !\rno bank file for the MT32 emulation"));
  // The list had already moved to entry 2 and must return to the emulation still in use. Nothing
  // is written to the INI file, so the failed choice doesn't come back at the next start.
  EXPECT_EQ(page_->SelectSyn->currentIndex(), 0);
  EXPECT_EQ(Line(0), gm_first);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_THAT(DriverIni(), Not(HasSubstr("Synthesizer")));
}

// ---- The wave player ------------------------------------------------------------

TEST_F(SoundsCardTest, TheWavePlayerPlaysThroughTheCardsVoiceChannel) {
  StartCard();
  WriteTone("TONE.WAV", 2.0);
  sounds::CardWavePlayer player;
  player.Play("C:\\SOUNDS\\TONE.WAV");
  // Waits for the request to be dealt with and not for the sound to end: the two-second wave is
  // still playing when the card is asked next.
  ASSERT_TRUE(player.WaitUntilFinished(1, std::chrono::seconds(5)));
  const protocol::WaveAnswer wave = card_->Wave();
  EXPECT_TRUE(wave.playing);
  EXPECT_NEAR(wave.length, 2.0, 0.05);
}

TEST_F(SoundsCardTest, APlayScriptPlaysAWaveThroughTheCardsVoiceChannelAndGoesOnAtItsEnd) {
  StartCard();
  WriteTone("TONE.WAV", 0.6);
  // The long pause holds the script at its second line, so the strip still reads "Pause.." when it
  // is polled.
  TempHome::Write(Sounds() / "WAVE.MPS", "PLAY TONE.WAV\r\nPAUSE 30\r\n");
  TfrmPiano& window = StartWindow();
  ASSERT_TRUE(window.RunPlayScript(Sounds() / "WAVE.MPS"));
  player::TPlayerStrip& strip = *window.PlayerStripWidget();
  EXPECT_EQ(strip.LMidf->text(), "TONE.WAV");
  const protocol::WaveAnswer wave = card_->Wave();
  EXPECT_TRUE(wave.playing);
  EXPECT_NEAR(wave.length, 0.6, 0.05);
  // The wave's end, noticed on the card, runs the script's next line.
  EXPECT_TRUE(WaitUntil([&] { return strip.LMidf->text() == "Pause.."; }, 5000)) << strip.LMidf->text().toStdString();
  // Shows that the script went on because the wave had ended, and not while it was still sounding.
  EXPECT_FALSE(card_->Wave().playing);
  EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
}

TEST_F(SoundsCardTest, ACardThatCannotBeReachedCostsTheCallerNothing) {
  WriteTone("TONE.WAV", 0.2);
  const auto started = std::chrono::steady_clock::now();
  {
    sounds::CardWavePlayer player;  // nothing answers at the socket
    // Play must return at once even though no card answers. The attempt to connect may not hold up
    // the calling thread, hence the limit of 100 milliseconds.
    player.Play("C:\\SOUNDS\\TONE.WAV");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_TRUE(player.WaitUntilFinished(1, std::chrono::seconds(3)));
    player.Play("C:\\NO\\SUCH.WAV");  // no such file: nothing at all
    player.Play("Q:\\NO DRIVE.WAV");
  }
  // Measured after the inner scope, so the player's destructor is part of the time.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(SoundsCardTest, ACardThatNeverAnswersDoesNotHoldUpTheEnd) {
  // A socket that takes connections and says nothing.
  std::filesystem::create_directories(socket_.parent_path());
  std::filesystem::permissions(socket_.parent_path(), std::filesystem::perms::owner_all);
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Copies at most one byte less than the field holds. The structure was zeroed above, so the path
  // stays terminated.
  std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // No accept follows. The backlog alone lets a client connect, which then waits for an answer
  // that never comes.
  ASSERT_EQ(::listen(listener, 4), 0);
  WriteTone("TONE.WAV", 0.2);
  const auto started = std::chrono::steady_clock::now();
  {
    sounds::CardWavePlayer player;
    player.Play("C:\\SOUNDS\\TONE.WAV");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
  }
  // The destructor may wait for a connection attempt under way, but no longer than its limit; the
  // extra second allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - started,
            sounds::CardWavePlayer::kConnectLimit + std::chrono::milliseconds(1000));
  ::close(listener);
}

TEST_F(SoundsCardTest, APresetTriedInTheInformationWindowAndAVirtualBankBuiltFromItReachTheCard) {
  StartCard();
  WriteFont("TEST.SF2", SmallFont());
  TfrmPiano& window = StartWindow();
  // As the user does it: a click on the file, then "Info".
  const QList<QListWidgetItem*> items = page_->SBKFileBox->findItems("TEST.SF2", Qt::MatchFixedString);
  ASSERT_EQ(items.size(), 1);
  QTest::mouseClick(page_->SBKFileBox->viewport(), Qt::LeftButton, {},
                    page_->SBKFileBox->visualItemRect(items.front()).center());
  page_->sbInfo->click();
  // Looked up as a child of the main window after the click on "Info".
  auto* info = window.findChild<sounds::info::TfrmSBK*>();
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->LstInstr->count(), 3);

  // Beta on the upper keyboard: its channel plays it as a single instrument.
  info->LstInstr->setCurrentRow(1);
  info->LoadUp->trigger();
  EXPECT_THAT(Texts(), IsEmpty());
  EXPECT_TRUE(WaitUntil([&] {
    // The source must be Single here; a preset from a bank loaded as a whole shows as UserBank
    // instead.
    const protocol::ChannelEntry channel = card_->Status().channels.at(0);
    return channel.source == protocol::ChannelSource::Single && channel.preset == "Beta";
  })) << "the upper keyboard's channel plays the preset tried";

  // Alpha and Gamma into the virtual bank, numbered 0 and 1 there, and the
  // whole list loaded into the card.
  info->LstInstr->clearSelection();
  info->LstInstr->item(0)->setSelected(true);
  info->LstInstr->item(2)->setSelected(true);
  info->Addvb->trigger();
  auto* vsf = window.findChild<sounds::TfrmVSF*>();
  ASSERT_NE(vsf, nullptr);
  ASSERT_EQ(vsf->LVBank->count(), 2);
  vsf->bvTest->click();
  EXPECT_THAT(Texts(), IsEmpty());
  std::map<int, std::string> singles;  // program -> name
  for (const protocol::InstrumentEntry& instrument : card_->Status().instruments) {
    // Only single instruments are gathered, by program. The map is then compared as a whole, so a
    // leftover Beta among them would fail the test just as a missing Gamma would.
    if (instrument.kind == protocol::InstrumentKind::Single) singles[instrument.program] = instrument.name;
  }
  EXPECT_EQ(singles, (std::map<int, std::string>{{0, "Alpha"}, {1, "Gamma"}}));
}

}  // namespace
}  // namespace vantel::shell::testing
