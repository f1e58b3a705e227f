#pragma once
// Loading libraries by their Windows names. "AWEMAN.DLL" is found as
// libaweman.so along the search order: the program's own folder, its ../lib,
// each folder of $VANTEL_LIBRARY_PATH (":"-separated), then the system's
// library folders (the dynamic loader's own search).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vantel::module {

// "AWEMAN.DLL" -> "libaweman.so"; "PORTULA.DRV" -> "libportula.so".
std::string NativeLibraryName(std::string_view windows_name);

// Where the library would be loaded from, without opening it; nullopt when it
// is not found in the explicit folders or the loader's cache. Used as the
// existence test.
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
