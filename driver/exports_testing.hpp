#pragma once
// For tests that link the driver's entries directly: the entries' driver
// object made anew, as when the library is loaded again, with a port-I/O
// backend and a manager of the test's choosing. Not part of libportula.so's
// interface (nothing but DRIVERPROC and MODMESSAGE is exported).

#include "driver/sysex_driver.hpp"

namespace vantel::driver::testing {

void RestartDriver(DriverOptions options);
// Drops the driver object (its manager closed, its backend released); the
// next entry call makes a default one.
void UnloadDriver();
// The card state of the entries' driver object.
const card::Card& DriverCard();

}  // namespace vantel::driver::testing
