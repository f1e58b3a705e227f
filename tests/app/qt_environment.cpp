// One QApplication for the whole test program, on the offscreen platform
// unless the caller chose another. A test program built for a card manager
// (TEST_AWEMAN_DIR: the scripted one of the bridge tests, or the real
// libaweman.so) gets that folder on the library path, set before anything
// asks. (The MIDI backend is set by the test's environment.) Each Qt test
// program lists this file among its sources.

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef TEST_AWEMAN_DIR
    qputenv("VANTEL_LIBRARY_PATH", TEST_AWEMAN_DIR);
#endif
    app_ = std::make_unique<QApplication>(argc_, argv_);
    QApplication::setApplicationDisplayName(QStringLiteral("Vantel"));
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "vantel_qt_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

// GoogleTest takes ownership of the environment.
[[maybe_unused]] ::testing::Environment* const kQt =
    ::testing::AddGlobalTestEnvironment(std::make_unique<QtEnvironment>().release());

}  // namespace
