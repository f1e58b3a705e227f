// A port-I/O backend for the host tests, linked into the test build of
// libportula.so: every write goes as one line ("Out16 0x0E22 = 0x0043") to
// the file $PORTULA_TEST_PORT_LOG, so a test in another process can see what
// the driver wrote. Reads find no card (all ones). Registered as "test-file".

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "platform/io/port_io.hpp"
#include "platform/io/recording_port_io.hpp"

namespace {

using vantel::io::AccessKind;
using vantel::io::PortAccess;

class FilePortIo final : public vantel::io::PortIo {
 public:
  explicit FilePortIo(const std::string& path) : out_(path, std::ios::app) {
    if (!out_) throw vantel::io::PortIoError("cannot write " + path);
  }

 protected:
  std::uint8_t Read8(std::uint16_t) override { return 0xFF; }
  std::uint16_t Read16(std::uint16_t) override { return 0xFFFF; }
  void Write8(std::uint16_t port, std::uint8_t value) override { Log({AccessKind::Out8, port, value}); }
  void Write16(std::uint16_t port, std::uint16_t value) override { Log({AccessKind::Out16, port, value}); }

 private:
  void Log(const PortAccess& access) { out_ << vantel::io::ToString(access) << std::endl; }
  std::ofstream out_;
};

struct Registration {
  Registration() {
    vantel::io::RegisterPortIoBackend("test-file", []() -> std::unique_ptr<vantel::io::PortIo> {
      const char* path = std::getenv("PORTULA_TEST_PORT_LOG");
      if (path == nullptr || *path == '\0') throw vantel::io::PortIoError("PORTULA_TEST_PORT_LOG is not set");
      return std::make_unique<FilePortIo>(path);
    });
  }
  // The registry lives in libplatform_io.so and outlasts this library: the
  // factory's code must not stay listed once the library is unloaded.
  ~Registration() { vantel::io::RegisterPortIoBackend("test-file", nullptr); }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
} registration;

}  // namespace
