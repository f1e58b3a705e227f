#include "platform/module/module.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>
#include <vector>

namespace vantel::module {
namespace {

namespace fs = std::filesystem;

// The folders the dynamic loader itself searches by default on Debian
// (multiarch first), after $LD_LIBRARY_PATH.
#if defined(__x86_64__)
constexpr const char* kMultiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
constexpr const char* kMultiarch = "aarch64-linux-gnu";
#elif defined(__i386__)
constexpr const char* kMultiarch = "i386-linux-gnu";
#elif defined(__arm__)
constexpr const char* kMultiarch = "arm-linux-gnueabihf";
#else
constexpr const char* kMultiarch = "";
#endif

#if defined(__LP64__)
constexpr unsigned char kElfClass = ELFCLASS64;
#else
constexpr unsigned char kElfClass = ELFCLASS32;
#endif

void AppendPathList(std::vector<fs::path>& folders, const char* list) {
  if (list == nullptr) return;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view entry = rest.substr(0, colon);
    // An empty entry would mean the current folder to the loader; a library
    // picked up from wherever the program was started is not wanted.
    if (!entry.empty()) folders.emplace_back(entry);
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
}

std::vector<fs::path> SearchFolders() {
  std::vector<fs::path> folders;
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    folders.push_back(program.parent_path());
    folders.push_back(program.parent_path().parent_path() / "lib");
  }
  AppendPathList(folders, std::getenv("VANTEL_LIBRARY_PATH"));
  AppendPathList(folders, std::getenv("LD_LIBRARY_PATH"));
  if (*kMultiarch != '\0') {
    folders.push_back(fs::path("/usr/local/lib") / kMultiarch);
    folders.push_back(fs::path("/lib") / kMultiarch);
    folders.push_back(fs::path("/usr/lib") / kMultiarch);
  }
  for (const char* folder : {"/usr/local/lib", "/lib", "/usr/lib"}) folders.emplace_back(folder);
  return folders;
}

// Reads only the ELF header: a shared object for this machine and word size,
// like the loader, which skips incompatible files in its search. Nothing of
// the library runs.
bool IsLoadableElf(const fs::path& file) {
  std::error_code error;
  if (!fs::is_regular_file(file, error)) return false;
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, sizeof(Elf64_Ehdr)> header{};
  in.read(reinterpret_cast<char*>(header.data()), sizeof(Elf32_Ehdr));
  if (in.gcount() != static_cast<std::streamsize>(sizeof(Elf32_Ehdr))) return false;
  if (header[EI_MAG0] != ELFMAG0 || header[EI_MAG1] != ELFMAG1 || header[EI_MAG2] != ELFMAG2 ||
      header[EI_MAG3] != ELFMAG3 || header[EI_CLASS] != kElfClass) {
    return false;
  }
  // e_type and e_machine follow the identification in both word sizes.
  const bool little = header[EI_DATA] == ELFDATA2LSB;
  auto half = [&](std::size_t offset) {
    return little ? static_cast<unsigned>(header[offset] | (header[offset + 1] << 8))
                  : static_cast<unsigned>((header[offset] << 8) | header[offset + 1]);
  };
  const unsigned type = half(EI_NIDENT);
  const unsigned machine = half(EI_NIDENT + 2);
#if defined(__x86_64__)
  constexpr unsigned kMachine = EM_X86_64;
#elif defined(__aarch64__)
  constexpr unsigned kMachine = EM_AARCH64;
#elif defined(__i386__)
  constexpr unsigned kMachine = EM_386;
#elif defined(__arm__)
  constexpr unsigned kMachine = EM_ARM;
#else
  const unsigned kMachine = machine;  // unknown host: trust the loader
#endif
  return type == ET_DYN && machine == kMachine && access(file.c_str(), R_OK) == 0;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string NativeLibraryName(std::string_view windows_name) {
  // A bare module name only: a path would let the name pick any file.
  if (windows_name.empty() || windows_name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) {
    return {};
  }
  const std::size_t dot = windows_name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? windows_name : windows_name.substr(0, dot);
  if (stem.empty()) return {};
  std::string native = "lib";
  for (char c : stem) native += AsciiLower(c);
  native += ".so";
  return native;
}

std::optional<fs::path> FindLibrary(std::string_view windows_name) {
  const std::string native = NativeLibraryName(windows_name);
  if (native.empty()) return std::nullopt;
  for (const fs::path& folder : SearchFolders()) {
    fs::path candidate = folder / native;
    if (IsLoadableElf(candidate)) return candidate;
  }
  return std::nullopt;
}

Library Library::Load(std::string_view windows_name) {
  if (std::optional<fs::path> file = FindLibrary(windows_name)) return LoadFile(*file);
  Library missing;
  const std::string native = NativeLibraryName(windows_name);
  missing.error_ = native.empty() ? "\"" + std::string(windows_name) + "\" is not a library name"
                                  : std::string(windows_name) + " (" + native + ") not found";
  return missing;
}

Library Library::LoadFile(const fs::path& file) {
  Library library;
  // RTLD_NOW: a library with a missing symbol fails here, not at some later
  // call. RTLD_LOCAL: its symbols do not leak into later lookups.
  library.handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library.handle_ == nullptr) {
    const char* why = dlerror();
    library.error_ = why != nullptr ? why : ("cannot load " + file.string());
  }
  return library;
}

Library::Library(Library&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), error_(std::move(other.error_)) {}

Library& Library::operator=(Library&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    error_ = std::move(other.error_);
  }
  return *this;
}

Library::~Library() { Unload(); }

void* Library::Entry(const char* name) const {
  if (handle_ == nullptr || name == nullptr) return nullptr;
  return dlsym(handle_, name);
}

void Library::Unload() {
  if (handle_ != nullptr) dlclose(std::exchange(handle_, nullptr));
}

}  // namespace vantel::module
