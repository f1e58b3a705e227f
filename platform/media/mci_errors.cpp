/*
 * Turns a media error number into a plain English sentence that can be shown to a user. A constant
 * table pairs numbers with sentences; the lookup answers zero before it reaches the table, then
 * searches the rows, and builds a general sentence for a number that no row has. So each call
 * yields a non-empty text, and an error constant added without a row still compiles and falls to
 * that general sentence. Nothing is changed at run time, so calls need no order and no lock.
 */
#include "platform/media/mci_errors.hpp"

#include <string_view>
#include <utility>

namespace vantel::media {

namespace {

// Our own wording for each number this layer gives (and a few that command
// strings written for other systems may still expect to be explained).
constexpr std::pair<MciError, std::string_view> kTexts[] = {
    {kMciErrInvalidDeviceId, "No open media device has this name or number. Open the device before sending it commands."},
    {kMciErrUnrecognizedKeyword, "The command holds a word that this command does not take."},
    {kMciErrUnrecognizedCommand, "The first word of the command string is not a media command this system knows."},
    {kMciErrHardware, "The sound device reported a problem. Check that the card is running and try again."},
    {kMciErrInvalidDeviceName, "The device named is not open and is not a device or file this system can open."},
    {kMciErrOutOfMemory, "There is not enough memory to carry out the command."},
    {kMciErrDeviceOpen, "That name is already in use by an open device. Close it first or open with another alias."},
    {kMciErrCannotLoadDriver, "The device for this kind of media could not be started."},
    {kMciErrMissingCommandString, "The command string is empty."},
    {kMciErrBadInteger, "A number in the command is not a whole number of the right size."},
    {kMciErrMissingParameter, "The command lacks a value it needs (after \"from\", \"to\", \"type\", \"alias\" or a status item)."},
    {kMciErrUnsupportedFunction, "The device cannot carry out this command."},
    {kMciErrFileNotFound, "The file cannot be found. Check its drive, folder and name."},
    {kMciErrDeviceNotReady, "The device is not ready for this command."},
    {kMciErrInternal, "The media layer met an internal fault and did not carry out the command."},
    {kMciErrDriver, "The device failed while carrying out the command."},
    {kMciErrCannotUseAll, "\"all\" cannot be used with this command; name one device."},
    {kMciErrExtensionNotFound, "No device plays files of this type. Use .MID or .RMI for MIDI files and .WAV for wave files."},
    {kMciErrOutOfRange, "A position in the command lies outside the piece, or the start lies after the end."},
    {kMciErrFlagsNotCompatible, "The command holds words that cannot be used together."},
    {kMciErrFileNotSaved, "The file was not saved."},
    {kMciErrDeviceTypeRequired, "The device type cannot be told from the name: add \"type sequencer\" or \"type waveaudio\"."},
    {kMciErrDeviceLocked, "The device is in use and is closing; try again in a moment."},
    {kMciErrDuplicateAlias, "The alias is already the name of an open device. Choose another alias."},
    {kMciErrBadConstant, "A value in the command is not one of the words it may be."},
    {kMciErrMustUseShareable, "The device is already in use; open it with \"shareable\"."},
    {kMciErrMissingDeviceName, "The command names no device."},
    {kMciErrBadTimeFormat, "Only the time format milliseconds (\"ms\") is kept by this system."},
    {kMciErrNoClosingQuote, "A quoted name in the command has no closing quote."},
    {kMciErrDuplicateFlags, "A word or value is given twice in the command."},
    {kMciErrInvalidFile, "The file cannot be played: it is damaged or not of the kind its name says."},
    {kMciErrNullParameterBlock, "The command was sent without its parameters."},
    {kMciErrUnnamedResource, "A file name is needed to save this device's content."},
    {kMciErrNewRequiresAlias, "Opening a new, empty device needs an alias."},
    {kMciErrNotifyOnAutoOpen, "\"notify\" cannot be used with a device that is opened automatically."},
    {kMciErrNoElementAllowed, "This device does not take a file name."},
    {kMciErrNonapplicableFunction, "The command cannot be carried out in the device's present state (for example, resume when it is not paused)."},
    {kMciErrFilenameRequired, "This device needs a file to play: give the file's name."},
    {kMciErrDeviceNotInstalled, "That device is not installed. There is no CD audio device on this system; the devices are sequencer (MIDI files) and waveaudio (wave files)."},
    {kMciErrSequencerNoMidiPresent, "The MIDI output the sequencer plays to cannot be opened."},
    {kMciErrFileRead, "The file could not be read."},
};

}  // namespace

// Knows the number alone: a caller that has more to tell, such as why a file failed to open,
// appends it itself, as MediaPlayer::ErrorMessage does.
std::string MciErrorText(MciError error) {
  // Zero has no row in the table, so without this test a success would be described as an error
  // without a description.
  if (error == kMciNoError) return "The command was carried out.";
  // A linear search needs no sorted table, so a new row may go anywhere; if a number had two rows,
  // the earlier would win.
  for (const auto& [number, text] : kTexts) {
    // The rows hold views of string literals, so the text is copied here. For example, 275 is
    // kMciErrBase + 19 and finds the file-not-found row.
    if (number == error) return std::string(text);
  }
  // Gaps in the numbering end here: 258 (kMciErrBase + 2) has no row and gives "The media layer
  // gave error 258, which has no description."
  return "The media layer gave error " + std::to_string(error) + ", which has no description.";
}

}  // namespace vantel::media
