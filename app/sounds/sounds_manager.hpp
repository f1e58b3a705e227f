#pragma once

// The card manager as the Sounds page uses it: exactly the bridge calls the
// page makes, with std::string at the boundary. NoteviaSoundsManager is the
// real one, over libnotevia.so's exports; tests put a recording one in its
// place.
//
// Every call behaves as its export does: failures are shown by the bridge in
// its own words, AweManError() gives the result of the last manager message
// this thread sent (0 for success), and with the manager closed nothing is
// sent, texts come back empty and numbers 0.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantel::sounds {

// What crosses the bridge as one string holds at most this many bytes; a
// longer path would reach the manager cut, naming another file.
inline constexpr std::size_t kMaxManagerText = 255;

// GETAWE32RAM's two variables: total and free sample memory in kilobytes.
struct SampleMemory {
  std::int32_t total = 0;
  std::int32_t free = 0;
};

class SoundsManager {
 public:
  virtual ~SoundsManager() = default;

  virtual void LoadSbk(int bank, std::string_view path) = 0;                 // LOADSBK
  virtual void LoadVsf(std::string_view path) = 0;                           // LOADVSF
  virtual void LoadWav(int bank, int program, std::string_view path) = 0;    // AWELOADWAV
  virtual void ClearSbk(int bank) = 0;                                       // CLEARSBK
  virtual void ClearInstr(int bank, int preset) = 0;                         // CLEARINSTR (0 means 128)
  virtual std::string GetSbk(int bank) = 0;                                  // GETSBK
  virtual std::string GetInstrDesc(int bank, int preset) = 0;                // GETINSTRDESC
  virtual std::string GetWav(int program) = 0;                               // AWEGETWAV
  virtual SampleMemory GetAwe32Ram() = 0;                                    // GETAWE32RAM
  virtual void SelectSynBank(int emulation) = 0;                             // SELECTSYNBANK
  virtual int GetSynBank() = 0;                                              // GETSYNBANK
  virtual std::string GetSynthPath(int emulation) = 0;                       // GETSYNTHPATH
  virtual void SetSynthPath(int emulation, std::string_view path) = 0;       // SETSYNTHPATH
  virtual std::int32_t AweManError() = 0;                                    // AWEMANERROR
};

// The calls go to libnotevia.so's exports as they are. Strings longer than
// kMaxManagerText are cut by the boundary; callers refuse such paths first.
class NoteviaSoundsManager final : public SoundsManager {
 public:
  void LoadSbk(int bank, std::string_view path) override;
  void LoadVsf(std::string_view path) override;
  void LoadWav(int bank, int program, std::string_view path) override;
  void ClearSbk(int bank) override;
  void ClearInstr(int bank, int preset) override;
  std::string GetSbk(int bank) override;
  std::string GetInstrDesc(int bank, int preset) override;
  std::string GetWav(int program) override;
  SampleMemory GetAwe32Ram() override;
  void SelectSynBank(int emulation) override;
  int GetSynBank() override;
  std::string GetSynthPath(int emulation) override;
  void SetSynthPath(int emulation, std::string_view path) override;
  std::int32_t AweManError() override;
};

}  // namespace vantel::sounds
