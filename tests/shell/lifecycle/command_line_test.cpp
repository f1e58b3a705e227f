/*
 * Checks how the arguments are split into the program's own options, which become an action and
 * absolute paths, and the rest, which is passed on to the toolkit. It also checks which action
 * wins when several are asked for, and the error text for an option without its value.
 */
#include "app/shell/lifecycle/command_line.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantel::lifecycle {
namespace {

using Action = CommandLine::Action;
using testing::ElementsAre;

// Fixes the working folder at /work, so the expected paths do not depend on where the tests run.
CommandLine Parse(std::vector<std::string> arguments) { return ParseCommandLine(arguments, "/work"); }

TEST(CommandLine, OwnOptionsAndTheRestForTheToolkit) {
  const CommandLine line = Parse({"-platform", "offscreen", "--home", "portable", "--style=fusion"});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_EQ(line.home, "/work/portable");
  // What is passed on keeps its order, so "offscreen" still follows the "-platform" it belongs to.
  EXPECT_THAT(line.remaining, ElementsAre("-platform", "offscreen", "--style=fusion"));
  // An absolute path ignores the working folder but is still normalised: "/abs/.." cancels out.
  EXPECT_EQ(Parse({"--home=/abs/../home/vantel"}).home, "/home/vantel");
  EXPECT_EQ(Parse({"--screenshot", "docs/main.png"}).screenshot, "/work/docs/main.png");
  EXPECT_EQ(Parse({"--play", "show/evening.mps"}).play, "/work/show/evening.mps");
  EXPECT_EQ(Parse({"--play=/srv/show.mps"}).play, "/srv/show.mps");
  EXPECT_EQ(Parse({"--homely"}).remaining, std::vector<std::string>{"--homely"});  // not ours: the toolkit's
}

TEST(CommandLine, HelpAndVersion) {
  EXPECT_EQ(Parse({"--version"}).action, Action::Version);
  // Help wins over version in either order, so the last option given does not decide.
  EXPECT_EQ(Parse({"-v", "--help"}).action, Action::Help);
  EXPECT_EQ(Parse({"-h", "--version"}).action, Action::Help);
  EXPECT_EQ(VersionText(), "Vantel 1.0 gamma 4\n");
  EXPECT_THAT(HelpText("vantel"), testing::HasSubstr("--home DIR"));
  EXPECT_THAT(HelpText("vantel"), testing::HasSubstr("--play FILE.MPS"));
}

// An empty value after the equals sign counts as missing. The row with --help shows that an error
// wins over help as well.
TEST(CommandLine, OptionWithoutItsValueIsAnError) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--home"}, "--home needs a folder"},
      {{"--home="}, "--home needs a folder"},
      {{"--help", "--home"}, "--home needs a folder"},
      {{"--screenshot"}, "--screenshot needs a file name"},
      {{"--play"}, "--play needs a PlayScript file (.mps)"},
  };
  for (const auto& [arguments, error] : cases) {
    const CommandLine line = Parse(arguments);
    EXPECT_EQ(line.action, Action::Error);
    EXPECT_EQ(line.error, error);
  }
}

}  // namespace
}  // namespace vantel::lifecycle
