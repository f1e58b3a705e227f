#pragma once
// x86 port I/O for the card code: 8- and 16-bit in and out, and the
// "interrupts disabled" section that keeps a pointer write and its data
// access together. There are no interrupts to mask in a Linux process; what
// the masking protected against is other code reaching the same ports
// between the two accesses, so here the section is exclusive against every
// other thread of the process (one process-wide recursive mutex).
//
// Backends are chosen by name, by default from the setting VANTEL_PORTIO:
// "card" (the virtual card, registered by the program that links it),
// "hardware" (a real ISA card, root only), or one a test registers.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vantel::io {

// A backend that cannot be opened or an access that cannot be made. Never
// thrown for a port where no device answers: such reads return all ones,
// as on the bus.
class PortIoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The process-wide "interrupt mask". Recursive, so an operation that masks
// around a whole block of accesses can call primitives that mask again.
// Every single port access holds it too, so while one thread is inside a
// section no other thread reaches any port, as with the processor's mask.
std::recursive_mutex& InterruptMask();

// Whether the calling thread is inside InterruptsDisabled.
bool InterruptsDisabledOnThisThread();

// The base addresses a card reports of itself.
struct ReportedAddresses {
  std::uint16_t sb_port = 0;   // the sound card's base (220h)
  std::uint16_t emu_base = 0;  // the EMU8000's base (620h)
  friend bool operator==(const ReportedAddresses&, const ReportedAddresses&) = default;
};

class PortIo {
 public:
  PortIo() = default;
  PortIo(const PortIo&) = delete;
  PortIo& operator=(const PortIo&) = delete;
  virtual ~PortIo() = default;

  std::uint8_t In8(std::uint16_t port);
  std::uint16_t In16(std::uint16_t port);
  void Out8(std::uint16_t port, std::uint8_t value);
  void Out16(std::uint16_t port, std::uint16_t value);

  // Entered and left through InterruptsDisabled.
  void DisableInterrupts();
  void EnableInterrupts();

  // Where the card behind this backend says its ports are, when it can
  // tell (the virtual card always can); nullopt otherwise.
  virtual std::optional<ReportedAddresses> CardAddresses() { return std::nullopt; }

 protected:
  // The accesses themselves, called with the mask held.
  virtual std::uint8_t Read8(std::uint16_t port) = 0;
  virtual std::uint16_t Read16(std::uint16_t port) = 0;
  virtual void Write8(std::uint16_t port, std::uint8_t value) = 0;
  virtual void Write16(std::uint16_t port, std::uint16_t value) = 0;

  // Called, with the mask held, when the outermost section on this backend
  // begins and just before it ends. A backend whose accesses travel to
  // another process (the virtual card) keeps what lies between together on
  // the far side, where other processes reach the same chip. SectionBegins
  // may throw (the section then does not begin); SectionEnds runs from a
  // destructor and must not throw: keep a failure for the next access.
  virtual void SectionBegins() {}
  virtual void SectionEnds() {}

 private:
  int section_depth_ = 0;  // changed only by the thread holding the mask
};

// Scoped "interrupts disabled": every port access made while it lives is
// atomic against the other threads of the process. Nests.
class InterruptsDisabled {
 public:
  explicit InterruptsDisabled(PortIo& ports) : ports_(ports) { ports_.DisableInterrupts(); }
  ~InterruptsDisabled() { ports_.EnableInterrupts(); }
  InterruptsDisabled(const InterruptsDisabled&) = delete;
  InterruptsDisabled& operator=(const InterruptsDisabled&) = delete;

 private:
  PortIo& ports_;
};

// --- Choosing a backend ----------------------------------------------------

inline constexpr std::string_view PortIoSettingName = "VANTEL_PORTIO";
inline constexpr std::string_view DefaultPortIoBackend = "card";

// Makes a new backend; throws PortIoError with a message for the user when it
// cannot.
using PortIoFactory = std::function<std::unique_ptr<PortIo>()>;

// Adds a backend under a name, or replaces the one of that name; an empty
// factory removes it. "hardware" is there from the start. Thread-safe.
void RegisterPortIoBackend(std::string name, PortIoFactory factory);

// The registered names, sorted.
std::vector<std::string> PortIoBackendNames();

// Opens the backend of that name; throws PortIoError for an unknown name or
// when the backend refuses.
std::unique_ptr<PortIo> OpenPortIo(std::string_view name);

// The backend named by VANTEL_PORTIO ("card" when it is unset or empty).
std::string PortIoSetting();
std::unique_ptr<PortIo> OpenPortIo();

}  // namespace vantel::io
