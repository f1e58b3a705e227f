// A library for the loader tests. Its constructor leaves a mark in the
// environment, so a test can tell whether any of its code ran.
#include <cstdlib>
#include <string>

namespace {

__attribute__((constructor)) void MarkLoaded() {
  const std::string name = "VANTEL_FIXTURE_LOADED_" + std::to_string(FIXTURE_VARIANT);
  setenv(name.c_str(), "1", 1);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int FixtureVariant() { return FIXTURE_VARIANT; }
