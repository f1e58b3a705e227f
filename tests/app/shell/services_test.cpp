// The services the windows share, each on its own: the dialogs service's
// capture suspension, window messages into the event loop, the single
// running copy, RunAndWait, the about box's scrolling list and help.

#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/help/help_window.hpp"
#include "app/shell/about_box.hpp"
#include "app/shell/dialog_service.hpp"
#include "app/shell/run_and_wait.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/window_sink.hpp"
#include "tests/app/shell/shell_fixture.hpp"

namespace vantel::shell::testing {
namespace {

using ::testing::ElementsAre;

// Records whether capture was on while each message was shown.
class CaptureRecorder final : public dialogs::MessageBoxService {
 public:
  explicit CaptureRecorder(const keyboard::ApplicationFlags& flags) : flags_(flags) {}
  dialogs::Answer Show(const dialogs::Message&) override {
    capture_while_shown.push_back(flags_.capture_keys);
    return dialogs::Answer::Yes;
  }
  std::vector<bool> capture_while_shown;

 private:
  const keyboard::ApplicationFlags& flags_;
};

TEST(DialogService, MessageBoxNoCaptureSuspendsCaptureAndFollowsTheCheckBox) {
  keyboard::ApplicationFlags flags;
  flags.capture_keys = true;
  CaptureRecorder recorder(flags);
  DialogService dialogs(recorder, flags);
  bool checked = false;
  dialogs.SetCaptureCheckBox([&] { return checked; });

  EXPECT_EQ(dialogs.MessageBoxNoCapture("Delete?", dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo),
            dialogs::Answer::Yes);
  EXPECT_FALSE(flags.capture_keys);  // back to the unchecked box
  checked = true;
  dialogs.Show("Can't open this MIDI device. Choose another one.", dialogs::MessageKind::Error);
  EXPECT_FALSE(flags.capture_keys);  // a plain message leaves capture as it is
  dialogs.MessageBoxNoCapture("Saved.", dialogs::MessageKind::Information);
  EXPECT_TRUE(flags.capture_keys);
  EXPECT_THAT(recorder.capture_while_shown, ElementsAre(false, false, false));
}

TEST(QtWindowSink, PostsFromOtherThreadsArriveInTheEventLoopInOrder) {
  std::vector<std::uint16_t> delivered;
  QtWindowSink sink([](const win::Message&) { return 7; },
                    [&](const win::Message& message) { delivered.push_back(message.wParam); });
  ASSERT_NE(sink.Handle(), 0);
  std::thread poster([handle = sink.Handle()] {
    for (std::uint16_t i = 0; i < 50; ++i) win::PostMessage(handle, 2044, i, 0);
  });
  poster.join();
  EXPECT_TRUE(delivered.empty());  // nothing runs outside the event loop
  ASSERT_TRUE(WaitUntil([&] { return delivered.size() == 50; }));
  for (std::uint16_t i = 0; i < 50; ++i) EXPECT_EQ(delivered[i], i);

  // A message sent from another thread is answered from the event loop.
  std::atomic<std::int32_t> answer{0};
  std::thread sender([&, handle = sink.Handle()] { answer = win::SendMessage(handle, 256, 'Q', 0); });
  EXPECT_TRUE(WaitUntil([&] { return answer.load() == 7; }));
  sender.join();
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToComeForward) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString key = SingleInstance::KeyForHome(QStringLiteral("/home/someone/.local/share/vantel"));
  SingleInstance first(folder.path(), key);
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First) << first.Error().toStdString();
  int activations = 0;
  QObject::connect(&first, &SingleInstance::ActivationRequested, [&] { ++activations; });

  std::atomic<int> second_role{-1};
  std::atomic<bool> answered{false};
  std::thread second_copy([&] {
    SingleInstance second(folder.path(), key, 3000);
    second_role = int(second.GetRole());
    answered = second.Error().isEmpty();
  });
  ASSERT_TRUE(WaitUntil([&] { return second_role.load() >= 0; }, 5000));
  second_copy.join();
  EXPECT_EQ(second_role.load(), int(SingleInstance::Role::Second));
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));

  // Another home folder is another installation.
  SingleInstance other(folder.path(), SingleInstance::KeyForHome(QStringLiteral("/media/stick/vantel")));
  EXPECT_EQ(other.GetRole(), SingleInstance::Role::First);
}

TEST(RunAndWait, TheEventLoopRunsWhileTheProgramDoes) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  const auto never = [] { return false; };
  bool was_active = false;
  QTimer::singleShot(50, [&] { was_active = RunAndWaitActive(); });
  EXPECT_EQ(RunAndWait("sleep 0.3", launch::ShowMode::Normal, {}, never), launch::kStarted);
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(was_active);
  EXPECT_FALSE(RunAndWaitActive());

  // Told to end, the wait returns before the program has.
  bool stop = false;
  QTimer::singleShot(50, [&] { stop = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RunAndWait("sleep 2", launch::ShowMode::Normal, {}, [&] { return stop; }), launch::kStarted);
  EXPECT_LT(clock.elapsed(), 1500);

  EXPECT_EQ(RunAndWait("/nonexistent/editor", launch::ShowMode::Normal, {"C:\\FILE.WAV"}, never),
            launch::kFileNotFound);
}

TEST(AboutBox, ListScrollsUpFromBelowAndStartsAgain) {
  TfrmAbout about(QStringLiteral("Using AWEMAN.DLL version 1.43"));
  about.resize(400, 420);
  about.show();
  TCreditsBox& box = *about.ScrollBox();
  ASSERT_TRUE(box.IsRunning());
  about.ScrollBox()->Stop();  // the test ticks by hand
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("LMyVersion"))->text(), "1.0 gamma 4");
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("LVersion"))->text(), "Using AWEMAN.DLL version 1.43");
  EXPECT_EQ(about.windowTitle(), "About Vantel");

  const int box_height = box.contentsRect().height();
  EXPECT_EQ(box.ListTop(), box_height);  // just below the visible area
  box.Tick();
  box.Tick();
  EXPECT_EQ(box.ListTop(), box_height - 2);
  const int travel = box.List()->height() + box_height;
  for (int i = 2; i < travel; ++i) box.Tick();
  EXPECT_EQ(box.ListTop(), -box.List()->height());  // just gone off the top
  box.Tick();
  EXPECT_EQ(box.ListTop(), box_height);  // and back below

  // A right press on the list pauses and resumes; a left press does nothing.
  for (int i = 0; i < 40; ++i) box.Tick();
  const QPoint on_list = box.List()->geometry().center();
  QTest::mouseClick(&box, Qt::LeftButton, {}, on_list);
  EXPECT_FALSE(box.IsPaused());
  QTest::mousePress(&box, Qt::RightButton, {}, on_list);
  EXPECT_TRUE(box.IsPaused());
  const int paused_at = box.ListTop();
  box.Tick();
  EXPECT_EQ(box.ListTop(), paused_at);
  QTest::mousePress(&box, Qt::RightButton, {}, on_list);
  box.Tick();
  EXPECT_EQ(box.ListTop(), paused_at - 1);

  about.close();
  EXPECT_FALSE(box.IsRunning());
}

TEST(Help, ContextsLeadToTheirTopics) {
  EXPECT_EQ(help::TopicForContext(1), QUrl(QStringLiteral("qrc:/help/keyboard.html")));
  EXPECT_EQ(help::TopicForContext(9), QUrl(QStringLiteral("qrc:/help/arpegg.html")));
  EXPECT_EQ(help::TopicForContext(99), QUrl(QStringLiteral("qrc:/help/index.html")));
  help::THelpWindow window;
  for (const int context : {0, 1, 6, 8, 9, 10, 13, 14, 15}) {
    window.ShowContext(context);
    EXPECT_EQ(window.CurrentTopic(), help::TopicForContext(context));
    EXPECT_FALSE(window.findChild<QTextBrowser*>()->toPlainText().isEmpty()) << context;
  }
}

class HelpContextTest : public ShellTest {};

TEST_F(HelpContextTest, PagesSetTheContextAndF1ShowsIt) {
  TfrmPiano& window = Start(false);
  EXPECT_EQ(window.HelpContext(), 1);
  window.SelectPage(1);
  EXPECT_EQ(window.HelpContext(), 6);
  window.TabMIDIFx->setCurrentIndex(2);
  EXPECT_EQ(window.HelpContext(), 9);
  window.TabMIDIFx->setCurrentIndex(1);
  window.SelectPage(0);
  window.SelectPage(1);
  EXPECT_EQ(window.HelpContext(), 8);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F1);
  ASSERT_NE(window.HelpWindow(), nullptr);
  EXPECT_EQ(window.HelpWindow()->CurrentTopic(), help::TopicForContext(8));
  EXPECT_TRUE(window.HelpWindow()->isVisible());
  Stop();  // shutdown closes the help window first
}

class BringToFrontTest : public ShellTest {};

TEST_F(BringToFrontTest, AMinimisedWindowIsRestored) {
  TfrmPiano& window = Start(false);
  window.showMinimized();
  ASSERT_TRUE(WaitUntil([&] { return window.isMinimized(); }));
  window.BringToFront();
  EXPECT_TRUE(WaitUntil([&] { return !window.isMinimized() && window.isVisible(); }));
}

}  // namespace
}  // namespace vantel::shell::testing
