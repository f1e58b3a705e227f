// The keyboard hook: installing and removing it through the platform's
// hook, and the procedure that asks the keyboard window about every key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/message_numbers.hpp"
#include "tests/engine/fakes.hpp"

namespace vantel::engine::testing {
namespace {

using ::testing::ElementsAre;

// Runs the hook procedure against a fake platform hook and recorded windows, so no real keyboard
// is involved. A test hands over the platform hook, installs it, then calls OnKey on the procedure
// that the fake was given. OnKey sends the key to the window set in the constructor; KeyWasUsed,
// called while that send is running, makes it return 1 and swallow the key. Otherwise the next
// hook's result comes back.
class KeyboardHookTest : public ::testing::Test {
 protected:
  KeyboardHookTest() { rig.engine.Windows().keyboard = kKeyboardWindow; }
  KeyboardHookProcedure& hook() { return rig.engine.Keyboard(); }

  static constexpr std::uint16_t kKeyboardWindow = 9;
  FakeKeyboardHook platform;  // outlives the engine, which removes its hook
  EngineRig rig;
};

TEST_F(KeyboardHookTest, FailsWithoutAPlatformHookOrWhenTheSystemRefuses) {
  EXPECT_FALSE(hook().Hook());
  platform.refuses = true;
  hook().SetPlatformHook(&platform);
  EXPECT_FALSE(hook().Hook());
  EXPECT_FALSE(hook().IsHooked());
  // Neither attempt installed anything, so this call must not reach the platform: removals stays
  // 0.
  hook().Unhook();
  EXPECT_EQ(platform.removals, 0);
}

TEST_F(KeyboardHookTest, InstallsOneHookAndRemovesIt) {
  hook().SetPlatformHook(&platform);
  EXPECT_TRUE(hook().Hook());
  EXPECT_TRUE(hook().Hook());
  EXPECT_EQ(platform.installs, 1);
  hook().Unhook();
  hook().Unhook();
  EXPECT_EQ(platform.removals, 1);
  EXPECT_EQ(platform.procedure, nullptr);
}

TEST_F(KeyboardHookTest, SwallowsExactlyTheKeysTheWindowUsed) {
  hook().SetPlatformHook(&platform);
  ASSERT_TRUE(hook().Hook());
  constexpr std::uint16_t kA = 'A', kB = 'B';
  // Plays the keyboard window: it answers in the middle of OnKey, before the send returns,
  // claiming A and leaving B alone.
  rig.windows.on_send = [this](const Posted& key) {
    if (key.wparam == kA) hook().KeyWasUsed(true);
    return 0;
  };
  constexpr std::uint32_t kPressed = 0x001E0001, kReleased = 0xC01E0001;
  EXPECT_EQ(platform.procedure->OnKey(0, kA, kPressed), 1);
  EXPECT_EQ(platform.procedure->OnKey(0, kB, kPressed), 0);
  EXPECT_EQ(platform.procedure->OnKey(0, kA, kReleased), 1);
  hook().KeyWasUsed(true);  // outside any key: does not swallow the next one
  EXPECT_EQ(platform.procedure->OnKey(0, kB, kReleased), 0);

  const auto down = ToNumber(WindowMessage::KeyDown), up = ToNumber(WindowMessage::KeyUp);
  // The window is asked about swallowed and passed keys alike. Bit 31 is set in kReleased, which
  // makes it an up message and a negative lparam.
  EXPECT_THAT(rig.windows.sent,
              ElementsAre(Posted{kKeyboardWindow, down, kA, static_cast<std::int32_t>(kPressed)},
                          Posted{kKeyboardWindow, down, kB, static_cast<std::int32_t>(kPressed)},
                          Posted{kKeyboardWindow, up, kA, static_cast<std::int32_t>(kReleased)},
                          Posted{kKeyboardWindow, up, kB, static_cast<std::int32_t>(kReleased)}));
}

TEST_F(KeyboardHookTest, PassesNegativeCodesToTheNextHook) {
  hook().SetPlatformHook(&platform);
  ASSERT_TRUE(hook().Hook());
  platform.next_result = 42;
  EXPECT_EQ(platform.procedure->OnKey(-1, 'A', 0), 42);
  EXPECT_TRUE(rig.windows.sent.empty());
}

}  // namespace
}  // namespace vantel::engine::testing
