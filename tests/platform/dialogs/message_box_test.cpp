/*
 * Checks how a message box request gets its answer without a user. FirstButton supplies the
 * default for a button set; ScriptedMessageBox falls back to it once its queued answers run out,
 * and ConsoleMessageBox gives it while printing the text to stderr. The last test covers the
 * process-wide current service, which SetCurrent replaces and a null pointer resets.
 */
#include "platform/dialogs/message_box.hpp"

#include <gtest/gtest.h>

namespace vantel::dialogs {
namespace {

TEST(MessageBox, FirstButtonOfEachSet) {
  EXPECT_EQ(FirstButton(Buttons::Ok), Answer::Ok);
  EXPECT_EQ(FirstButton(Buttons::OkCancel), Answer::Ok);
  EXPECT_EQ(FirstButton(Buttons::YesNo), Answer::Yes);
  EXPECT_EQ(FirstButton(Buttons::YesNoCancel), Answer::Yes);
  // The number itself is pinned, so moving enumerators around breaks this check.
  EXPECT_EQ(static_cast<int>(Answer::Yes), 6);
}

TEST(MessageBox, ScriptedAnswersInOrderThenTheFirstButtonAndRecordsAll) {
  ScriptedMessageBox box;
  box.Answer(Answer::No);
  box.Answer(Answer::Cancel);
  EXPECT_EQ(box.Show({"Overwrite?", "", MessageKind::Confirmation, Buttons::YesNo}), Answer::No);
  EXPECT_EQ(box.Show({"Sure?", "", MessageKind::Confirmation, Buttons::YesNoCancel}), Answer::Cancel);
  EXPECT_EQ(box.Show({"Really?", "", MessageKind::Confirmation, Buttons::YesNo}), Answer::Yes);
  ASSERT_EQ(box.Shown().size(), 3u);
  EXPECT_EQ(box.Shown()[0].text, "Overwrite?");
  EXPECT_EQ(box.Shown()[2].buttons, Buttons::YesNo);
  box.Clear();
  EXPECT_TRUE(box.Shown().empty());
}

TEST(MessageBox, ConsoleAnswersTheFirstButtonAndPrintsUtf8) {
  ConsoleMessageBox console;
  testing::internal::CaptureStderr();
  // "Café" in Windows-1252.
  const Answer answer = console.Show({"Caf\xE9 gone", "", MessageKind::Confirmation, Buttons::YesNo});
  // Byte E9 turns into the UTF-8 pair C3 A9, and the empty caption prints as Vantel.
  const std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, Answer::Yes);
  EXPECT_EQ(printed, "Vantel: question: Caf\xC3\xA9 gone [answered Yes]\n");
}

TEST(MessageBox, ConsoleBreaksLinesAtCarriageReturns) {
  ConsoleMessageBox console;
  testing::internal::CaptureStderr();
  // A lone \r and the pair \r\n each give one line break, not two for the pair.
  console.Show({"one\rtwo\r\nthree", "Info", MessageKind::Information, Buttons::Ok});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Info: information: one\ntwo\nthree\n");
}

TEST(MessageBox, CurrentIsTheConsoleUntilOneIsInstalledAndAfterReset) {
  ScriptedMessageBox scripted;
  EXPECT_NE(&Current(), &scripted);
  EXPECT_NE(dynamic_cast<ConsoleMessageBox*>(&Current()), nullptr);
  // The service is kept by address, so the reset below has to happen before the local box is
  // destroyed.
  SetCurrent(&scripted);
  EXPECT_EQ(&Current(), &scripted);
  SetCurrent(nullptr);
  EXPECT_NE(dynamic_cast<ConsoleMessageBox*>(&Current()), nullptr);
}

}  // namespace
}  // namespace vantel::dialogs
