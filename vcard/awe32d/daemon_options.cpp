/*
 * Turns the argument list and one environment string into a DaemonOptions, or into a single
 * message saying what was wrong. The parser starts from the defaults, lays the environment's audio
 * choice over them and then walks the arguments from left to right, so a later option replaces an
 * earlier one and --audio beats the environment. It stops at the first mistake and hands out no
 * half-filled options. The help text is built separately, and it is the caller that decides to
 * print it.
 */
#include "vcard/awe32d/daemon_options.hpp"

#include <charconv>

namespace vantel::vcard::daemon {
namespace {

// The empty optional is what marks a failure; callers test that, not whether the message is empty.
ParsedOptions Error(std::string message) { return {std::nullopt, std::move(message)}; }

// Accepts plain decimal digits only, since from_chars skips no blanks and takes no plus sign, nor
// a minus for an unsigned type. "28" gives 28, "28MB" stops at the M and is refused, and an empty
// text or 4294967296 (with a 32-bit unsigned) comes back as an error.
std::optional<unsigned> WholeNumber(std::string_view text, unsigned most) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > most) return std::nullopt;
  return value;
}

std::optional<unsigned> Megabytes(std::string_view text) { return WholeNumber(text, MaxDramMegabytes); }

// Decides which names may reach the chain of branches in ParseDaemonOptions. That chain treats
// whatever is left at its end as --state, so a name added here needs a branch of its own there.
bool TakesValue(std::string_view name) {
  for (const std::string_view known : {"--audio", "--dram", "--socket", "--state", "--idle", "--gm", "--gs"}) {
    if (name == known) return true;
  }
  return false;
}

}  // namespace

ParsedOptions ParseDaemonOptions(std::span<const std::string_view> arguments, const char* audio_setting) {
  DaemonOptions options;
  // A variable that is set but empty counts as not set. The check comes before the arguments are
  // read, so a bad value ends the parse even when --audio is given as well.
  if (audio_setting != nullptr && *audio_setting != 0) {
    const auto audio = ParseAudioChoice(audio_setting);
    if (!audio) return Error(std::string("the audio output \"") + audio_setting + "\" in " + AudioSettingName +
                             " is not one of jack, pulseaudio, alsa, sdl2, null, file:PATH.wav");
    options.audio = *audio;
  }
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Parsing goes on after --help, so a mistake in another argument is still reported instead of
    // the help.
    if (argument == "--help" || argument == "-h") {
      options.help = true;
      continue;
    }
    if (argument == "--no-restore") {
      options.no_restore = true;
      continue;
    }
    // Both "--name value" and "--name=value".
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // The split is at the first equals sign, so "--state=a=b" gives the value "a=b". "--dram="
    // yields a value that is present but empty, which differs from no value at all and does not
    // make the parser take the next argument.
    if (const std::size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Checked before a value is looked for, so an unknown option never swallows the argument after
    // it. Bare words and forms such as "--help=1" end here too.
    if (!TakesValue(name)) return Error("unknown option \"" + std::string(argument) + "\"");
    if (!value) {
      if (i + 1 == arguments.size()) return Error(std::string(name) + " needs a value");
      // Stepping the index here consumes the value, and the loop's own step then lands on the next
      // option. The value is taken whatever it looks like, even when it starts with dashes.
      value = arguments[++i];
    }
    if (name == "--audio") {
      const auto audio = ParseAudioChoice(*value);
      if (!audio) return Error("--audio takes jack, pulseaudio, alsa, sdl2, null or file:PATH.wav, not \"" +
                               std::string(*value) + "\"");
      options.audio = *audio;
    } else if (name == "--dram") {
      const auto megabytes = Megabytes(*value);
      if (!megabytes) return Error("--dram takes a whole number of megabytes from 0 to " +
                                   std::to_string(MaxDramMegabytes) + ", not \"" + std::string(*value) + "\"");
      options.dram_megabytes = *megabytes;
    } else if (name == "--idle") {
      const auto seconds = WholeNumber(*value, static_cast<unsigned>(MaxIdleSeconds.count()));
      // WholeNumber lets 0 through, but the server treats an idle limit of 0 as no limit, so 0 is
      // refused here.
      if (!seconds || *seconds == 0) {
        return Error("--idle takes a whole number of seconds from 1 to " + std::to_string(MaxIdleSeconds.count()) +
                     ", not \"" + std::string(*value) + "\"");
      }
      options.idle = std::chrono::seconds(*seconds);
    } else if (name == "--gm" || name == "--gs") {
      // An empty path in DaemonOptions means the installed default, so "--gm=" would otherwise
      // pass for an option that was not given. The same holds for the socket and state paths
      // below.
      if (value->empty()) return Error(std::string(name) + " needs a SoundFont file");
      (name == "--gm" ? options.gm : options.gs) = std::string(*value);
    } else if (name == "--socket") {
      if (value->empty()) return Error("--socket needs a path");
      options.socket = std::string(*value);
    } else {
      // Only --state can get here, because TakesValue has turned away every name without a branch
      // above.
      if (value->empty()) return Error("--state needs a path");
      options.state = std::string(*value);
    }
  }
  return {options, {}};
}

// The defaults and limits in this text are typed in, not taken from the constants in the header,
// so a change to those (28, 2047, 60 or 86400) has to be made here as well.
std::string DaemonUsage() {
  return R"(Usage: awe32d [OPTION]...
The virtual AWE32: one sound card per user, reached through a Unix socket by
Vantel, the special SysEx driver, libaweman and awe32ctl, with a MIDI input
port "AWE32 MIDI Synth" (ALSA or JACK, as VANTEL_MIDI chooses).

  --audio OUTPUT  where the sound goes: jack, pulseaudio, alsa, sdl2, null
                  (render in real time and discard) or file:PATH.wav
                  (render in real time into a 16-bit stereo 44100 Hz wave
                  file). Default: $AWE32_AUDIO, else the desktop's output
                  (FluidSynth's default driver, then pulseaudio, jack, alsa,
                  sdl2), else null.
  --dram MB       sample memory in megabytes (default 28, 0 to 2047)
  --socket PATH   the socket to serve (default: $AWE32_SOCKET, else
                  $XDG_RUNTIME_DIR/awe32/card.sock, else
                  /tmp/awe32-UID/card.sock); its folder must be yours alone
                  (mode 0700) and is created so when missing
  --state FILE    where the card keeps its settings between runs (default:
                  $XDG_STATE_HOME/awe32/card.state, else
                  ~/.local/state/awe32/card.state); missing folders are
                  created for you alone (mode 0700)
  --no-restore    start from the power-on settings instead of the kept ones
                  (the settings are still kept once they change)
  --gm FILE       the SoundFont (.sf2, .sbk) the GM emulation plays (default
                  /usr/share/sounds/sf2/FluidR3_GM.sf2, Debian's
                  fluid-soundfont-gm, when installed)
  --gs FILE       the SoundFont the GS emulation plays (default
                  /usr/share/sounds/sf2/FluidR3_GS.sf2 when installed)
  --idle SECONDS  close a connection that has sent nothing for this long
                  (default 60, 1 to 86400), so connections left open and
                  forgotten cannot take all 32 places; the card's own
                  clients keep theirs or connect again by themselves
  -h, --help      show this help and exit

The emulations stand in for the card's ROM: their SoundFonts come from the
system and take none of the sample memory, however large they are (the
MT32 and User emulations have no file until one is set through the
manager, e.g. with Vantel's "Load as Synth.."). User banks, single
instruments and waves live in the sample memory: one that does not fit is
refused with what it needs and what is free (a General MIDI bank such as
FluidR3_GM needs about 141 MB: start the card with --dram 256 to load it as
a user bank). `awe32ctl status` shows which file each emulation plays.

Only regular files are read for a bank, an instrument or a wave: a device
or a FIFO is refused at once, and a wave that the sample memory could not
hold is refused before its sound is read.

Like a card whose driver sets it up again at boot, the card comes back as it
was left: the mixer's registers, the EMU8000's registers (the reverb, the
chorus and the engine image with the equaliser among them) and the effect
types last set through the manager are restored from the state file at start,
and saved to it a second after each burst of changes (at least every five
seconds while changes go on) and when the card stops. A missing file starts
from the power-on settings; so does a damaged, cut short or unreadable file,
or one of another format version, with a line saying why; that file is left
as it is until the card has something new to keep.

Only one card runs per socket: a second awe32d refuses to start while one
answers. SIGINT or SIGTERM stops the card cleanly.

Exit status: 0 after a clean stop, 1 when the card cannot start (another
card runs, the socket or audio output cannot be used, a --gm or --gs file is
no SoundFont the card can read), 2 for a wrong option.
)";
}

}  // namespace vantel::vcard::daemon
