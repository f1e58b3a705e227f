#pragma once
// Loading libraries by their Windows names. "AWEMAN.DLL" is found as
// libaweman.so along the search order: the program's own folder (from
// /proc/self/exe), its ../lib, each folder of $VANTEL_LIBRARY_PATH
// (":"-separated, empty entries skipped), then the system's folders as the
// dynamic loader searches them: each folder of $LD_LIBRARY_PATH, then
// /usr/local/lib/<multiarch>, /lib/<multiarch>, /usr/lib/<multiarch>,
// /usr/local/lib, /lib, /usr/lib. A file counts only when its ELF header says
// it is a shared object for this machine and word size (the loader skips other
// files too). The library is then loaded from exactly the path found, so the
// existence test and the load always agree.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::module {

// "AWEMAN.DLL" -> "libaweman.so"; "PORTULA.DRV" -> "libportula.so". Empty for
// an empty name or one holding a folder part ("/", "\\", ":"): only bare module
// names are looked up.
std::string NativeLibraryName(std::string_view windows_name);

// Where the library would be loaded from; nullopt when no folder of the
// search order holds it. Used as the existence test: it reads the file's ELF
// header and nothing else, so none of the library's code runs.
std::optional<std::filesystem::path> FindLibrary(std::string_view windows_name);

// A loaded library; unloads on destruction. Move-only.
class Library {
 public:
  Library() = default;
  // Loads by Windows name along the search order; an empty Library when it
  // cannot be found or loaded (Error() says why).
  static Library Load(std::string_view windows_name);
  // Loads exactly this file.
  static Library LoadFile(const std::filesystem::path& file);

  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  explicit operator bool() const { return handle_ != nullptr; }
  // The entry's address, or nullptr when the library has no such entry.
  void* Entry(const char* name) const;
  template <typename Function>
  Function* EntryAs(const char* name) const {
    return reinterpret_cast<Function*>(Entry(name));
  }
  void Unload();
  const std::string& Error() const { return error_; }

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace vantel::module
