#pragma once
// The main window on a home folder of its own, with the real engine playing
// to in-process loopback MIDI ports and a scripted message box, so a test
// drives the window's controls and looks at the MIDI, the messages and the
// files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/keyboard/keyboard_engine.hpp"
#include "app/shell/lifecycle/shell_engine.hpp"
#include "app/shell/splash_screen.hpp"
#include "app/shell/tfrm_piano.hpp"
#include "engine/notevia.hpp"
#include "platform/dialogs/file_dialog.hpp"
#include "platform/dialogs/message_box.hpp"
#include "platform/mm/loopback.hpp"
#include "tests/shell/lifecycle/temp_home.hpp"

namespace vantel::shell::testing {

using test_support::TempHome;

// A packed short message as the loopback port records it.
constexpr std::uint32_t Short(std::uint8_t status, std::uint8_t data1, std::uint8_t data2 = 0) {
  return std::uint32_t(status) | (std::uint32_t(data1) << 8) | (std::uint32_t(data2) << 16);
}

inline std::vector<std::uint32_t> ShortMessages(mm::LoopbackOutputPort& port) {
  std::vector<std::uint32_t> messages;
  for (const mm::LoopbackMessage& message : port.Take()) {
    if (!message.is_long) messages.push_back(message.short_message);
  }
  return messages;
}

// Runs the event loop until the condition holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 3000) {
  QElapsedTimer clock;
  clock.start();
  while (!condition()) {
    if (clock.elapsed() > timeout_ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

class ShellTest : public ::testing::Test {
 protected:
  ShellTest() { ::unsetenv("VANTEL_SYSTEM_VERSION"); }

  void TearDown() override { Stop(); }

  TfrmPiano& Start(bool manager_present, TSplashScreen* splash = nullptr) {
    window_ = std::make_unique<TfrmPiano>(ShellServices{keyboard_engine_, engine_, messages_, files_}, manager_present,
                                          splash);
    return *window_;
  }
  // Main window destruction, then the window itself.
  void Stop() { window_.reset(); }

  std::string ProgramSettings() const { return TempHome::Read(home_.Home() / "VANTEL.INI"); }

  TempHome home_;
  dialogs::ScriptedMessageBox messages_;
  dialogs::ScriptedFileDialog files_;
  keyboard::NoteviaKeyboardEngine keyboard_engine_;
  lifecycle::NoteviaShellEngine engine_;
  std::unique_ptr<TfrmPiano> window_;
};

}  // namespace vantel::shell::testing
