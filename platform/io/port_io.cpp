/*
 * Serializes port accesses behind one process-wide mask and opens the backend that performs them.
 * In8 to Out16 take the mask and pass the access to the backend's virtual Read or Write; a section
 * holds the same mask across several accesses. Backends come from a table of named factories with
 * its own mutex, which OpenPortIo searches by the given name or by the environment setting.
 */
#include "platform/io/port_io.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/io/hardware_port_io.hpp"

namespace vantel::io {

std::recursive_mutex& InterruptMask() {
  static std::recursive_mutex mask;
  return mask;
}

namespace {
// Counts sections across all backends, whereas section_depth_ belongs to one backend. A section on
// a second backend inside one on the first gives 2 here but depth 1 on each, so both get their
// SectionBegins.
thread_local int sections_on_this_thread = 0;
}  // namespace

bool InterruptsDisabledOnThisThread() { return sections_on_this_thread > 0; }

void PortIo::DisableInterrupts() {
  InterruptMask().lock();
  ++sections_on_this_thread;
  if (section_depth_++ == 0) {
    try {
      SectionBegins();
    } catch (...) {
      // The section never began: give the mask back, or every other
      // thread's next port access would wait forever.
      --section_depth_;
      // A throw here leaves the constructor of InterruptsDisabled, so its destructor never runs
      // and EnableInterrupts cannot undo the counts.
      --sections_on_this_thread;
      InterruptMask().unlock();
      throw;
    }
  }
}

// Needs a matching DisableInterrupts on the same thread. With two nested sections the depth goes
// 2, 1, 0 and SectionEnds runs only at 0, before the unlock, so no other thread gets in ahead of
// it.
void PortIo::EnableInterrupts() {
  if (--section_depth_ == 0) SectionEnds();
  --sections_on_this_thread;
  InterruptMask().unlock();
}

std::uint8_t PortIo::In8(std::uint16_t port) {
  const std::lock_guard masked(InterruptMask());
  return Read8(port);
}

std::uint16_t PortIo::In16(std::uint16_t port) {
  const std::lock_guard masked(InterruptMask());
  return Read16(port);
}

void PortIo::Out8(std::uint16_t port, std::uint8_t value) {
  const std::lock_guard masked(InterruptMask());
  Write8(port, value);
}

void PortIo::Out16(std::uint16_t port, std::uint16_t value) {
  const std::lock_guard masked(InterruptMask());
  Write16(port, value);
}

namespace {

struct Registry {
  Registry() { factories.emplace("hardware", &OpenHardwarePortIo); }
  std::mutex mutex;
  std::map<std::string, PortIoFactory, std::less<>> factories;
};

Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

// Locks the registry through PortIoBackendNames; that mutex is not recursive, so the caller must
// not hold it.
std::string JoinedNames() {
  std::string joined;
  for (const std::string& name : PortIoBackendNames()) {
    joined += joined.empty() ? "" : ", ";
    joined += name;
  }
  return joined.empty() ? "none" : joined;
}

}  // namespace

void RegisterPortIoBackend(std::string name, PortIoFactory factory) {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  if (factory) {
    registry.factories.insert_or_assign(std::move(name), std::move(factory));
  } else {
    registry.factories.erase(name);
  }
}

std::vector<std::string> PortIoBackendNames() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  std::vector<std::string> names;
  for (const auto& entry : registry.factories) names.push_back(entry.first);
  return names;  // std::map keeps them sorted
}

std::unique_ptr<PortIo> OpenPortIo(std::string_view name) {
  PortIoFactory factory;
  {
    Registry& registry = TheRegistry();
    const std::lock_guard lock(registry.mutex);
    if (const auto found = registry.factories.find(name); found != registry.factories.end()) {
      // A copy, so replacing or removing the entry after the unlock cannot affect the call below.
      factory = found->second;
    }
  }
  // The factory runs outside the lock: it may take long (connecting to the
  // card) or register further backends.
  if (!factory) {
    throw PortIoError("No port-I/O backend \"" + std::string(name) + "\" (" +
                      std::string(PortIoSettingName) + "); available: " + JoinedNames());
  }
  std::unique_ptr<PortIo> backend = factory();
  if (!backend) {
    throw PortIoError("The port-I/O backend \"" + std::string(name) + "\" could not be opened");
  }
  return backend;
}

std::string PortIoSetting() {
  const char* value = std::getenv(std::string(PortIoSettingName).c_str());
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(DefaultPortIoBackend);
}

std::unique_ptr<PortIo> OpenPortIo() { return OpenPortIo(PortIoSetting()); }

}  // namespace vantel::io
