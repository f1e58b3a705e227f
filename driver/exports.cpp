// The two entries of libportula.so over the one driver object of the
// library. The object is made at the first call and lives until the library
// is unloaded, as the driver's module state would.

#include <exception>
#include <memory>
#include <mutex>

#include "driver/exports_testing.hpp"
#include "driver/portula.h"
#include "driver/sysex_driver.hpp"

namespace vantel::driver {
namespace {

std::mutex instance_mutex;

std::unique_ptr<SpecialSysExDriver>& InstanceSlot() {
  static std::unique_ptr<SpecialSysExDriver> instance;
  return instance;
}

SpecialSysExDriver& Instance() {
  const std::lock_guard lock(instance_mutex);
  auto& instance = InstanceSlot();
  if (!instance) instance = std::make_unique<SpecialSysExDriver>();
  return *instance;
}

}  // namespace

namespace testing {

void RestartDriver(DriverOptions options) {
  const std::lock_guard lock(instance_mutex);
  InstanceSlot() = std::make_unique<SpecialSysExDriver>(std::move(options));
}

void UnloadDriver() {
  const std::lock_guard lock(instance_mutex);
  InstanceSlot().reset();
}

const card::Card& DriverCard() { return Instance().CardState(); }

}  // namespace testing
}  // namespace vantel::driver

extern "C" {

PORTULA_API int32_t DRIVERPROC(uint32_t driver_id, uint16_t driver_handle, uint16_t message, uintptr_t param1,
                               uintptr_t param2) {
  try {
    return vantel::driver::Instance().DriverProc(driver_id, driver_handle, message, param1, param2);
  } catch (...) {
    return 0;  // no exception leaves the library
  }
}

PORTULA_API int32_t MODMESSAGE(uint16_t device_id, uint16_t message, uintptr_t user_data, uintptr_t param1,
                               uintptr_t param2) {
  try {
    return vantel::driver::Instance().ModMessage(device_id, message, user_data, param1, param2);
  } catch (...) {
    return 1;  // MMSYSERR_ERROR
  }
}

}  // extern "C"
