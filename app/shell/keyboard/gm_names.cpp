/*
 * Holds a compile-time table of program names and formats its entries as list lines. The table is
 * checked while compiling, so a bad entry stops the build instead of showing up as a blank or
 * overlong line. A single line is made from a program number and its name, and the full list is
 * built by calling that same function for each number, so the two cannot differ in format.
 */
#include "app/shell/keyboard/gm_names.hpp"

#include <cstdio>

namespace vantel::keyboard {
namespace {

// The position in the table is the program number, so inserting or moving a name shifts the ones
// after it: the first entry is program 0, the last is 127.
constexpr std::array<std::string_view, kProgramCount> kNames{
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Rhodes Piano", "Chorused Piano", "Harpsichord", "Clavinet",
    "Celesta", "Glockenspiel", "Music box", "Vibraphone",
    "Marimba", "Xylophone", "Tubular Bells", "Dulcimer",
    "Hammond Organ", "Percussive Organ", "Rock Organ", "Church Organ",
    "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Acoustic Bass", "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2",
    "Violin", "Viola", "Cello", "Contrabass",
    "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp", "Timpani",
    "String Ensemble 1", "String Ensemble 2", "Synth Strings 1", "Synth Strings 2",
    "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet",
    "French Horn", "Brass Section", "Synth Brass 1", "Synth Brass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax",
    "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute",
    "Bottle Blow", "Shakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (caliope lead)", "Lead 4 (chiff lead)",
    "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (brass + lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)",
    "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)",
    "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)",
    "Sitar", "Banjo", "Shamisen", "Koto",
    "Kalimba", "Bagpipe", "Fiddle", "Shanai",
    "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock",
    "Taiko Drum", "Melodic Tom", "Synth Drum", "Reverse Cymbal",
    "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Entries left out of the table would be empty views, which the array accepts silently; the test
// for an empty name turns such a gap into a failed build.
constexpr bool AllNamesFit() {
  for (std::string_view name : kNames) {
    if (name.empty() || name.size() > kMaxProgramNameLength) return false;
  }
  return true;
}
static_assert(AllNamesFit());

}  // namespace

const std::array<std::string_view, kProgramCount>& GeneralMidiProgramNames() { return kNames; }

std::string GeneralMidiProgramLine(int program) {
  if (program < 0 || program >= kProgramCount) return {};
  // Room for exactly three digits and the terminating zero. The range check above keeps the number
  // at 127 or less, so 5 becomes "005" and the line "005:Chorused Piano".
  char number[4];
  std::snprintf(number, sizeof number, "%03d", program);
  std::string line(number);
  line += ':';
  line += kNames[static_cast<std::size_t>(program)];
  return line;
}

std::vector<std::string> GeneralMidiProgramList() {
  std::vector<std::string> lines;
  lines.reserve(kProgramCount);
  for (int program = 0; program < kProgramCount; ++program) lines.push_back(GeneralMidiProgramLine(program));
  return lines;
}

}  // namespace vantel::keyboard
