#pragma once

// The media layer's error numbers (numbered as the system's media control
// interface numbers them, so scripts and messages keep their meaning) and
// their texts (mciGetErrorString).

#include <cstdint>
#include <string>

namespace vantel::media {

using MciError = std::uint32_t;
inline constexpr MciError kMciNoError = 0;
inline constexpr MciError kMciErrBase = 256;
inline constexpr MciError kMciErrInvalidDeviceId = kMciErrBase + 1;
inline constexpr MciError kMciErrUnrecognizedKeyword = kMciErrBase + 3;
inline constexpr MciError kMciErrUnrecognizedCommand = kMciErrBase + 5;
inline constexpr MciError kMciErrHardware = kMciErrBase + 6;
inline constexpr MciError kMciErrInvalidDeviceName = kMciErrBase + 7;
inline constexpr MciError kMciErrOutOfMemory = kMciErrBase + 8;
inline constexpr MciError kMciErrDeviceOpen = kMciErrBase + 9;
inline constexpr MciError kMciErrCannotLoadDriver = kMciErrBase + 10;
inline constexpr MciError kMciErrMissingCommandString = kMciErrBase + 11;
inline constexpr MciError kMciErrBadInteger = kMciErrBase + 14;
inline constexpr MciError kMciErrMissingParameter = kMciErrBase + 17;
inline constexpr MciError kMciErrUnsupportedFunction = kMciErrBase + 18;
inline constexpr MciError kMciErrFileNotFound = kMciErrBase + 19;
inline constexpr MciError kMciErrDeviceNotReady = kMciErrBase + 20;
inline constexpr MciError kMciErrInternal = kMciErrBase + 21;
inline constexpr MciError kMciErrDriver = kMciErrBase + 22;
inline constexpr MciError kMciErrCannotUseAll = kMciErrBase + 23;
inline constexpr MciError kMciErrExtensionNotFound = kMciErrBase + 25;
inline constexpr MciError kMciErrOutOfRange = kMciErrBase + 26;
inline constexpr MciError kMciErrFlagsNotCompatible = kMciErrBase + 28;
inline constexpr MciError kMciErrFileNotSaved = kMciErrBase + 30;
inline constexpr MciError kMciErrDeviceTypeRequired = kMciErrBase + 31;
inline constexpr MciError kMciErrDeviceLocked = kMciErrBase + 32;
inline constexpr MciError kMciErrDuplicateAlias = kMciErrBase + 33;
inline constexpr MciError kMciErrBadConstant = kMciErrBase + 34;
inline constexpr MciError kMciErrMustUseShareable = kMciErrBase + 35;
inline constexpr MciError kMciErrMissingDeviceName = kMciErrBase + 36;
inline constexpr MciError kMciErrBadTimeFormat = kMciErrBase + 37;
inline constexpr MciError kMciErrNoClosingQuote = kMciErrBase + 38;
inline constexpr MciError kMciErrDuplicateFlags = kMciErrBase + 39;
inline constexpr MciError kMciErrInvalidFile = kMciErrBase + 40;
inline constexpr MciError kMciErrNullParameterBlock = kMciErrBase + 41;
inline constexpr MciError kMciErrUnnamedResource = kMciErrBase + 42;
inline constexpr MciError kMciErrNewRequiresAlias = kMciErrBase + 43;
inline constexpr MciError kMciErrNotifyOnAutoOpen = kMciErrBase + 44;
inline constexpr MciError kMciErrNoElementAllowed = kMciErrBase + 45;
inline constexpr MciError kMciErrNonapplicableFunction = kMciErrBase + 46;  // e.g. resume of a device that is not paused
inline constexpr MciError kMciErrFilenameRequired = kMciErrBase + 48;
inline constexpr MciError kMciErrDeviceNotInstalled = kMciErrBase + 50;    // cdaudio: there is none here
inline constexpr MciError kMciErrFileRead = kMciErrBase + 92;
inline constexpr MciError kMciErrSequencerNoMidiPresent = kMciErrBase + 87;  // the MIDI output cannot be opened

// The text of an error number; a number this layer does not give has a
// general text with the number in it. At most 254 characters.
std::string MciErrorText(MciError error);

}  // namespace vantel::media
