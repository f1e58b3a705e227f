// The services the windows share, each on its own: the dialogs service's
// capture suspension, window messages into the event loop, the single
// running copy, RunAndWait, the about box's scrolling list and help.

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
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
  // The flags are held by reference, so each Show reads their value at that moment; they must
  // outlive the recorder.
  explicit CaptureRecorder(const keyboard::ApplicationFlags& flags) : flags_(flags) {}
  dialogs::Answer Show(const dialogs::Message&) override {
    // Sampled before returning, because the service puts capture back only after Show has
    // answered.
    capture_while_shown.push_back(flags_.capture_keys);
    return dialogs::Answer::Yes;
  }
  std::vector<bool> capture_while_shown;

 private:
  const keyboard::ApplicationFlags& flags_;
};

// What comes back after a suspended message is the state of the check box, not the value from
// before the call: capture starts on, the box is clear, and so the first message leaves it off.
TEST(DialogService, MessageBoxNoCaptureSuspendsCaptureAndFollowsTheCheckBox) {
  keyboard::ApplicationFlags flags;
  flags.capture_keys = true;
  CaptureRecorder recorder(flags);
  dialogs::ScriptedFileDialog files;
  DialogService dialogs(recorder, files, flags);
  bool checked = false;
  // The box is read through a callable that refers to the local, so changing it further down takes
  // effect without registering it again.
  dialogs.SetCaptureCheckBox([&] { return checked; });

  EXPECT_EQ(dialogs.MessageBoxNoCapture("Delete?", dialogs::MessageKind::Confirmation, dialogs::Buttons::YesNo),
            dialogs::Answer::Yes);
  EXPECT_FALSE(flags.capture_keys);  // back to the unchecked box
  checked = true;
  dialogs.Show("Can't open this MIDI device. Choose another one.", dialogs::MessageKind::Error);
  EXPECT_FALSE(flags.capture_keys);  // a plain message leaves capture as it is
  dialogs.MessageBoxNoCapture("Saved.", dialogs::MessageKind::Information);
  EXPECT_TRUE(flags.capture_keys);
  // The second false comes from the capture state left by the first message, not from a suspension
  // of its own; the third is the suspension of a message that ends with capture on.
  EXPECT_THAT(recorder.capture_while_shown, ElementsAre(false, false, false));
}

// A dialogs service over scripted dialogs that note whether capture was on
// while each of them was open, on a home folder of its own.
class ChooseFileTest : public ::testing::Test {
 protected:
  // Notes the capture flag before passing the request on, so the order of entries in
  // capture_while_open_ is the order in which dialogs and questions opened. Messages writes to the
  // same list.
  class Files final : public dialogs::FileDialogService {
   public:
    explicit Files(ChooseFileTest& test) : test_(test) {}
    std::optional<std::string> Choose(const dialogs::FileRequest& request) override {
      test_.capture_while_open_.push_back(test_.flags_.capture_keys);
      return test_.script_.Choose(request);
    }

   private:
    ChooseFileTest& test_;
  };
  class Messages final : public dialogs::MessageBoxService {
   public:
    explicit Messages(ChooseFileTest& test) : test_(test) {}
    dialogs::Answer Show(const dialogs::Message& message) override {
      test_.capture_while_open_.push_back(test_.flags_.capture_keys);
      return test_.questions_.Show(message);
    }

   private:
    ChooseFileTest& test_;
  };

  ChooseFileTest() {
    // Capture and the check box both begin on, so a false in the list can only come from a
    // suspension, and a true afterwards shows that it was lifted.
    flags_.capture_keys = true;
    dialogs_.SetCaptureCheckBox([this] { return checked_; });
    // Written in mixed case so that the names the tests answer, in other cases, have to be matched
    // to it as DOS would.
    TempHome::Write(home_.Home() / "SYX" / "Reverb.syx", "F0 F7");
  }

  // A save request whose proposed HALL.SYX does not exist in the test's home. It leaves
  // overwrite_prompt at its default, which asks before replacing a file.
  static dialogs::FileRequest SaveRequest() {
    dialogs::FileRequest request;
    request.mode = dialogs::FileDialogMode::Save;
    request.title = "Save SysEx file";
    request.filter = "Cakewalk sysex files|*.syx";
    request.folder = "C:\\SYX\\";
    request.file_name = "HALL.SYX";
    request.default_extension = ".syx";
    return request;
  }

  TempHome home_;
  keyboard::ApplicationFlags flags_;
  bool checked_ = true;
  dialogs::ScriptedFileDialog script_;
  dialogs::ScriptedMessageBox questions_;
  std::vector<bool> capture_while_open_;
  // Order matters from here: both wrappers refer to the fixture's script, questions and list, and
  // dialogs_ is given the wrappers, so it is built last and destroyed first.
  Files files_{*this};
  Messages messages_{*this};
  DialogService dialogs_{messages_, files_, flags_};
};

TEST_F(ChooseFileTest, OpenAnswersTheChosenFileWithCaptureSuspendedMeanwhile) {
  dialogs::FileRequest request;
  request.title = "Load bank";
  request.filter = "SoundFont banks|*.SBK;*.SF2";
  request.folder = "C:\\SOUNDS\\";
  script_.Answer("C:\\SOUNDS\\PIANO.SF2");

  EXPECT_EQ(dialogs_.ChooseFile(request), "C:\\SOUNDS\\PIANO.SF2");
  EXPECT_THAT(capture_while_open_, ElementsAre(false));
  EXPECT_TRUE(flags_.capture_keys);
  ASSERT_EQ(script_.Requests().size(), 1u);
  EXPECT_EQ(script_.Requests()[0].title, "Load bank");
  EXPECT_EQ(script_.Requests()[0].folder, "C:\\SOUNDS\\");
  EXPECT_TRUE(questions_.Shown().empty());

  // Cancelled, capture goes back to the check box, which was cleared meanwhile.
  checked_ = false;
  // The one scripted answer was used up above, and a script with nothing left answers as a
  // cancelled dialog.
  EXPECT_EQ(dialogs_.ChooseFile(request), std::nullopt);
  EXPECT_FALSE(flags_.capture_keys);
}

TEST_F(ChooseFileTest, SavingOverAFileAsksFirstAndNoShowsTheDialogAgain) {
  // "reverb" gets its extension and then names the existing Reverb.syx.
  script_.Answer("C:\\SYX\\reverb");
  script_.Answer("C:\\SYX\\REVERB.SYX");
  questions_.Answer(dialogs::Answer::No);
  questions_.Answer(dialogs::Answer::Yes);

  // The No rejects only the chosen name, not the whole save: it leads to a second dialog, whose
  // REVERB.SYX is confirmed by the Yes and returned in the case in which it was answered.
  EXPECT_EQ(dialogs_.ChooseFile(SaveRequest()), "C:\\SYX\\REVERB.SYX");
  ASSERT_EQ(questions_.Shown().size(), 2u);
  for (const dialogs::Message& question : questions_.Shown()) {
    EXPECT_EQ(question.kind, dialogs::MessageKind::Confirmation);
    EXPECT_EQ(question.buttons, dialogs::Buttons::YesNo);
  }
  // The first choice was typed in lower case without an extension; the question shows the
  // completed name in capitals.
  EXPECT_EQ(questions_.Shown()[0].text, "REVERB.SYX already exists.\rDo you want to replace it?");
  // Asked again on the file the user chose; capture stays off from the first
  // dialog to the last answer, not just while each of them is open.
  ASSERT_EQ(script_.Requests().size(), 2u);
  // The second request is built from the rejected choice, C:\SYX\reverb plus .syx, and no longer
  // proposes HALL.SYX, while the title carries over from the first.
  EXPECT_EQ(script_.Requests()[1].folder, "C:\\SYX\\");
  EXPECT_EQ(script_.Requests()[1].file_name, "reverb.syx");
  EXPECT_EQ(script_.Requests()[1].title, "Save SysEx file");
  // Four entries for dialog, question, dialog, question. A restore between any two of them would
  // show up as a true, since the check box is set.
  EXPECT_THAT(capture_while_open_, ElementsAre(false, false, false, false));
  EXPECT_TRUE(flags_.capture_keys);
}

TEST_F(ChooseFileTest, SavingANewFileOrWithoutThePromptAsksNothing) {
  script_.Answer("C:\\SYX\\HALL");
  // The extension is added just as default_extension spells it, so HALL becomes HALL.syx; no such
  // file exists, hence no question.
  EXPECT_EQ(dialogs_.ChooseFile(SaveRequest()), "C:\\SYX\\HALL.syx");

  dialogs::FileRequest unasked = SaveRequest();
  // This name matches the existing Reverb.syx, so only the cleared flag keeps the question away.
  unasked.overwrite_prompt = false;
  script_.Answer("C:\\SYX\\REVERB.SYX");
  EXPECT_EQ(dialogs_.ChooseFile(unasked), "C:\\SYX\\REVERB.SYX");

  // Cancelling a save asks nothing either.
  EXPECT_EQ(dialogs_.ChooseFile(SaveRequest()), std::nullopt);
  EXPECT_TRUE(questions_.Shown().empty());
  EXPECT_TRUE(flags_.capture_keys);
}

// Suspensions nest: the question ends inside RunModal, and with the box checked a restore at that
// point would turn capture on while the dialog is still open.
TEST_F(ChooseFileTest, AQuestionInsideAModalDialogLeavesCaptureOffUntilTheDialogCloses) {
  QDialog dialog;
  // Starts as true so that the test also fails if the timer's callback never runs.
  bool capture_after_question = true;
  // The callback must be queued before RunModal, which blocks; it then runs in the dialog's own
  // event loop.
  QTimer::singleShot(0, &dialog, [&] {
    dialogs_.MessageBoxNoCapture("Name already exists.", dialogs::MessageKind::Warning);
    capture_after_question = flags_.capture_keys;
    dialog.accept();
  });
  EXPECT_EQ(dialogs_.RunModal(dialog), QDialog::Accepted);
  EXPECT_FALSE(capture_after_question);
  EXPECT_TRUE(flags_.capture_keys);
}

TEST_F(ChooseFileTest, OnceTheUserIsNoLongerAskedNoDialogOpens) {
  // This style starts the child by running the test program afresh instead of carrying on from a
  // bare fork, which is unreliable once a process has threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // StopAskingTheUser is called on no object, so it runs in the child process, where its effect
  // ends with it. An answer is queued on purpose: the child exits with 0 only if that answer was
  // not returned and the file dialog got no request.
  EXPECT_EXIT(
      {
        StopAskingTheUser();
        script_.Answer("C:\\SYX\\HALL.SYX");
        const bool answered = dialogs_.ChooseFile(SaveRequest()).has_value();
        std::_Exit(answered || !script_.Requests().empty() ? 1 : 0);  // no destructors in the copy
      },
      ::testing::ExitedWithCode(0), "");
}

// Runs `answer` on the file dialog once it is open; a dialog the answer
// left open is cancelled, so a failing test does not wait for ever.
void WhenFileDialogOpens(std::function<void(QFileDialog&)> answer) {
  // Call this before Choose, which blocks until the dialog closes; the timer fires inside that
  // wait. For the same reason the answer may refer to locals of the calling test.
  QTimer::singleShot(0, [answer = std::move(answer)] {
    QFileDialog* dialog = nullptr;
    // The timer may fire before the dialog is up, so this keeps running events until it is. On a
    // timeout the assertion leaves the lambda before the null pointer is used.
    ASSERT_TRUE(WaitUntil([&] { return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); }));
    answer(*dialog);
    // Accepting or rejecting hides the dialog, so one still visible has refused the answer, for
    // example because TypeAndAccept found no name field.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the file dialog did not take the answer";
      dialog->reject();
    }
  });
}

// Types a name into the dialog and presses its Open (or Save) button.
void TypeAndAccept(QFileDialog& dialog, const QString& name) {
  // The object name is the one Qt gives the field in its own widget dialog; a native platform
  // dialog would have no such child.
  auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(name);
  // QFileDialog makes accept() protected, but it is public in QDialog; the call is virtual, so the
  // file dialog's own checks still run.
  static_cast<QDialog&>(dialog).accept();
}

// The names the dialog's file view lists, once its folder has been read.
QStringList ListedNames(QFileDialog& dialog) {
  const auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("treeView"));
  QStringList names;
  if (view == nullptr) return names;
  // Qt's file system model fills in its rows in the background, so the view can be empty at first.
  // A folder with nothing to list waits for the full timeout and gives an empty list.
  WaitUntil([&] { return view->model()->rowCount(view->rootIndex()) > 0; });
  for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
    names << view->model()->index(row, 0, view->rootIndex()).data().toString();
  }
  // Sorted so that the result does not depend on the order the view shows.
  names.sort();
  return names;
}

TEST(QtFileDialog, StartsInTheRequestsFolderAndAnswersInDosForm) {
  TempHome home;
  TempHome::Write(home.Home() / "Sounds" / "piano.sf2", "RIFF");
  TempHome::Write(home.Home() / "Sounds" / "ORGAN.SBK", "RIFF");
  TempHome::Write(home.Home() / "Sounds" / "notes.txt", "");
  dialogs::ScriptedMessageBox messages;
  QtFileDialog files(messages);
  dialogs::FileRequest request;
  request.title = "Load bank";
  request.filter = "SoundFont banks|*.SBK;*.SF2";
  request.folder = "C:\\SOUNDS\\";

  QStringList listed;
  QString folder;
  // Folder and listing are read while the dialog is open and compared once Choose has returned.
  WhenFileDialogOpens([&](QFileDialog& dialog) {
    folder = dialog.directory().absolutePath();
    listed = ListedNames(dialog);
    TypeAndAccept(dialog, QStringLiteral("piano.sf2"));
  });
  // The request says SOUNDS while the folder on disk is Sounds; the answer takes the spelling on
  // disk, with the home folder as C:.
  EXPECT_EQ(files.Choose(request), "C:\\Sounds\\piano.sf2");
  EXPECT_EQ(folder.toStdString(), (home.Home() / "Sounds").string());
  // The masks match without regard to case, as on DOS.
  EXPECT_EQ(listed, (QStringList{QStringLiteral("ORGAN.SBK"), QStringLiteral("piano.sf2")}));
  EXPECT_TRUE(messages.Shown().empty());

  WhenFileDialogOpens([](QFileDialog& dialog) { dialog.reject(); });
  EXPECT_EQ(files.Choose(request), std::nullopt);
  EXPECT_TRUE(messages.Shown().empty());
}

TEST(QtFileDialog, SaveProposesTheNameAddsTheExtensionAndLeavesTheQuestionToTheService) {
  TempHome home;
  TempHome::Write(home.Home() / "SYX" / "REVERB.syx", "F0 F7");
  dialogs::ScriptedMessageBox messages;
  QtFileDialog files(messages);
  dialogs::FileRequest request;
  request.mode = dialogs::FileDialogMode::Save;
  request.filter = "Cakewalk sysex files|*.syx";
  request.folder = "C:\\SYX\\";
  request.file_name = "REVERB";
  request.default_extension = ".syx";

  WhenFileDialogOpens([](QFileDialog& dialog) {
    // Qt's own overwrite question would stop here; close it as a failure.
    QTimer::singleShot(1000, [] {
      // Set up before accept(), because a question from Qt would hold accept() in an event loop of
      // its own. With no message box open the cast gives null and nothing happens.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "the Qt dialog asked: " << box->text().toStdString();
        box->reject();
      }
    });
    static_cast<QDialog&>(dialog).accept();  // the proposed name as it is
  });
  // REVERB plus .syx names a file that exists, yet the answer comes straight back.
  EXPECT_EQ(files.Choose(request), "C:\\SYX\\REVERB.syx");
}

TEST(QtFileDialog, AFileWithoutADosNameIsRefusedWithAMessage) {
  TempHome home;
  TempHome::Write(home.Home() / "snow\xE2\x98\x83.sf2", "RIFF");  // U+2603, not in Windows-1252
  dialogs::ScriptedMessageBox messages;
  QtFileDialog files(messages);
  dialogs::FileRequest request;
  request.folder = "C:\\";

  WhenFileDialogOpens([](QFileDialog& dialog) {
    TypeAndAccept(dialog, QString::fromUtf8("snow\xE2\x98\x83.sf2"));
  });
  // The dialog was accepted, but the caller sees the same empty answer as after a cancel; only the
  // message tells the two apart.
  EXPECT_EQ(files.Choose(request), std::nullopt);
  ASSERT_EQ(messages.Shown().size(), 1u);
  EXPECT_EQ(messages.Shown()[0].kind, dialogs::MessageKind::Error);
  // The three UTF-8 bytes are one character, so a single question mark takes their place.
  EXPECT_THAT(messages.Shown()[0].text, ::testing::HasSubstr("snow?.sf2"));
}

TEST(QtWindowSink, PostsFromOtherThreadsArriveInTheEventLoopInOrder) {
  std::vector<std::uint16_t> delivered;
  // The first callable answers sent messages with its return value; the second takes posted ones,
  // which have no answer.
  QtWindowSink sink([](const win::Message&) { return 7; },
                    [&](const win::Message& message) { delivered.push_back(message.wParam); });
  ASSERT_NE(sink.Handle(), 0);
  // The handle is copied into the thread, which then never touches the sink itself.
  std::thread poster([handle = sink.Handle()] {
    for (std::uint16_t i = 0; i < 50; ++i) win::PostMessage(handle, 2044, i, 0);
  });
  poster.join();
  // All 50 posts are finished after the join, but this thread has not run its event loop yet.
  // Delivery happens on this thread, so the vector needs no lock.
  EXPECT_TRUE(delivered.empty());  // nothing runs outside the event loop
  ASSERT_TRUE(WaitUntil([&] { return delivered.size() == 50; }));
  for (std::uint16_t i = 0; i < 50; ++i) EXPECT_EQ(delivered[i], i);

  // A message sent from another thread is answered from the event loop.
  std::atomic<std::int32_t> answer{0};
  // SendMessage holds the sender until the answer is there, so the event loop has to run before
  // the join; joining first would block the thread that must answer.
  std::thread sender([&, handle = sink.Handle()] { answer = win::SendMessage(handle, 256, 'Q', 0); });
  EXPECT_TRUE(WaitUntil([&] { return answer.load() == 7; }));
  sender.join();
}

TEST(SingleInstance, ASecondCopyAsksTheFirstToComeForward) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The key is made from the home folder's path, so two copies meet only if they share both the
  // home and the socket folder passed beside it.
  const QString key = SingleInstance::KeyForHome(QStringLiteral("/home/someone/.local/share/vantel"));
  SingleInstance first(folder.path(), key);
  ASSERT_EQ(first.GetRole(), SingleInstance::Role::First) << first.Error().toStdString();
  int activations = 0;
  QObject::connect(&first, &SingleInstance::ActivationRequested, [&] { ++activations; });

  // No role has a negative value here, so -1 means that the second copy has not finished its
  // constructor.
  std::atomic<int> second_role{-1};
  std::atomic<bool> answered{false};
  // The second copy needs a thread of its own: it looks for the first while being constructed, and
  // the first can react only while this thread runs events.
  std::thread second_copy([&] {
    SingleInstance second(folder.path(), key, 3000);
    second_role = int(second.GetRole());
    answered = second.Error().isEmpty();
  });
  ASSERT_TRUE(WaitUntil([&] { return second_role.load() >= 0; }, 5000));
  // The role is stored before answered, so answered is final only after the join.
  second_copy.join();
  EXPECT_EQ(second_role.load(), int(SingleInstance::Role::Second));
  EXPECT_TRUE(answered.load());
  EXPECT_TRUE(WaitUntil([&] { return activations == 1; }));

  // Another home folder is another installation.
  SingleInstance other(folder.path(), SingleInstance::KeyForHome(QStringLiteral("/media/stick/vantel")));
  // Same folder, different key: the first copy is still running and does not get in the way.
  EXPECT_EQ(other.GetRole(), SingleInstance::Role::First);
}

TEST(RunAndWait, TheEventLoopRunsWhileTheProgramDoes) {
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(10);
  const auto never = [] { return false; };
  bool was_active = false;
  // Fires well inside the 0.3 seconds, so it samples the flag from within the wait.
  QTimer::singleShot(50, [&] { was_active = RunAndWaitActive(); });
  EXPECT_EQ(RunAndWait("sleep 0.3", launch::ShowMode::Normal, {}, never), launch::kStarted);
  // A 10 ms timer could tick about 30 times in 0.3 seconds; asking for 5 allows for a slow
  // machine, while a blocked loop would give none.
  EXPECT_GE(ticks, 5);
  EXPECT_TRUE(was_active);
  EXPECT_FALSE(RunAndWaitActive());

  // Told to end, the wait returns before the program has.
  bool stop = false;
  QTimer::singleShot(50, [&] { stop = true; });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(RunAndWait("sleep 2", launch::ShowMode::Normal, {}, [&] { return stop; }), launch::kStarted);
  // The stop comes after about 50 ms and the program takes 2000 ms, so a limit of 1500 tells an
  // early return from a full wait.
  EXPECT_LT(clock.elapsed(), 1500);

  // The stop condition never holds here, so a failed launch has to return by itself.
  EXPECT_EQ(RunAndWait("/nonexistent/editor", launch::ShowMode::Normal, {"C:\\FILE.WAV"}, never),
            launch::kFileNotFound);
}

TEST(AboutBox, ListScrollsUpFromBelowAndStartsAgain) {
  TfrmAbout about(QStringLiteral("Using AWEMAN.DLL version 1.43"));
  about.resize(400, 420);
  about.show();
  TCreditsBox& box = *about.ScrollBox();
  ASSERT_TRUE(box.IsRunning());
  // Ticks from the running timer would otherwise mix with those counted below.
  about.ScrollBox()->Stop();  // the test ticks by hand
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("LMyVersion"))->text(), "1.0 gamma 4");
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("LVersion"))->text(), "Using AWEMAN.DLL version 1.43");
  EXPECT_EQ(about.windowTitle(), "About Vantel");

  const int box_height = box.contentsRect().height();
  EXPECT_EQ(box.ListTop(), box_height);  // just below the visible area
  box.Tick();
  box.Tick();
  EXPECT_EQ(box.ListTop(), box_height - 2);
  // Each tick moves the list up by one pixel, from box_height to minus its own height. With a box
  // of 100 and a list of 300 that is 400 ticks, ending at 100 - 400 = -300. The loop starts at 2
  // for the two ticks already made.
  const int travel = box.List()->height() + box_height;
  for (int i = 2; i < travel; ++i) box.Tick();
  EXPECT_EQ(box.ListTop(), -box.List()->height());  // just gone off the top
  box.Tick();
  EXPECT_EQ(box.ListTop(), box_height);  // and back below

  // A right press on the list pauses and resumes; a left press does nothing.
  for (int i = 0; i < 40; ++i) box.Tick();
  // Taken after the ticks, once the list has moved from its starting place.
  const QPoint on_list = box.List()->geometry().center();
  QTest::mouseClick(&box, Qt::LeftButton, {}, on_list);
  EXPECT_FALSE(box.IsPaused());
  // The press alone switches the pause; no release is sent before the next press.
  QTest::mousePress(&box, Qt::RightButton, {}, on_list);
  EXPECT_TRUE(box.IsPaused());
  const int paused_at = box.ListTop();
  box.Tick();
  EXPECT_EQ(box.ListTop(), paused_at);
  QTest::mousePress(&box, Qt::RightButton, {}, on_list);
  box.Tick();
  // Scrolling goes on from where it paused, not from the bottom.
  EXPECT_EQ(box.ListTop(), paused_at - 1);

  about.close();
  // The window is a local, so closing it does not destroy the box and its state can still be read.
  EXPECT_FALSE(box.IsRunning());
}

TEST(Help, ContextsLeadToTheirTopics) {
  EXPECT_EQ(help::TopicForContext(1), QUrl(QStringLiteral("qrc:/help/keyboard.html")));
  EXPECT_EQ(help::TopicForContext(9), QUrl(QStringLiteral("qrc:/help/arpegg.html")));
  // A context without a topic of its own falls back to the index page.
  EXPECT_EQ(help::TopicForContext(99), QUrl(QStringLiteral("qrc:/help/index.html")));
  help::THelpWindow window;
  // One window serves the whole list, so each call has to replace the topic of the one before.
  for (const int context : {0, 1, 6, 8, 9, 10, 13, 14, 15}) {
    window.ShowContext(context);
    EXPECT_EQ(window.CurrentTopic(), help::TopicForContext(context));
    // The address alone could be right for a missing page; text in the browser shows that the page
    // was loaded.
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
  // Page 1 has no fixed context: it follows its inner tab, with 9 for tab 2 and 8 for tab 1.
  // Leaving for page 0 and coming back must give the current tab's 8, not the 6 seen first.
  window.TabMIDIFx->setCurrentIndex(1);
  window.SelectPage(0);
  window.SelectPage(1);
  EXPECT_EQ(window.HelpContext(), 8);
  window.show();
  window.activateWindow();
  // Activation is up to the window system and comes later, so the key waits for it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_F1);
  ASSERT_NE(window.HelpWindow(), nullptr);
  EXPECT_EQ(window.HelpWindow()->CurrentTopic(), help::TopicForContext(8));
  EXPECT_TRUE(window.HelpWindow()->isVisible());
  // This destroys the window, so the reference is dead from here on. TearDown calls Stop again,
  // which does nothing on an empty pointer.
  Stop();  // shutdown closes the help window first
}

class BringToFrontTest : public ShellTest {};

TEST_F(BringToFrontTest, AMinimisedWindowIsRestored) {
  TfrmPiano& window = Start(false);
  window.showMinimized();
  // Without waiting for the minimised state, the check below could pass before the window had ever
  // been minimised.
  ASSERT_TRUE(WaitUntil([&] { return window.isMinimized(); }));
  window.BringToFront();
  EXPECT_TRUE(WaitUntil([&] { return !window.isMinimized() && window.isVisible(); }));
}

}  // namespace
}  // namespace vantel::shell::testing
