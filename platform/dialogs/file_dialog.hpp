#pragma once
// The file-dialog service: every open and save dialog of the system goes
// through it, so no page asks the desktop directly and tests answer dialogs
// from a script. Requests and answers are in the system's own terms: DOS
// paths in Windows-1252 ("C:\SOUNDS\PIANO.SF2") and the filter text as the
// system writes it ("Cakewalk sysex files|*.syx").

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantel::dialogs {

enum class FileDialogMode { Open, Save };

struct FileRequest {
  FileDialogMode mode = FileDialogMode::Open;
  std::string title;   // Windows-1252
  // Pairs of description and masks separated by "|", masks by ";":
  // "SoundFont banks|*.SBK;*.SF2|All files|*.*". Empty: every file.
  std::string filter;
  std::string folder;  // DOS folder to start in; empty: the dialog's choice
  std::string file_name;  // proposed name (without folder)
  // Added to a saved name that has no extension (".syx"); empty: none.
  std::string default_extension;
  // Save: ask before replacing an existing file (the program's own question,
  // see OverwriteQuestion).
  bool overwrite_prompt = true;
};

// One filter of a request's filter text.
struct FileFilter {
  std::string description;
  std::vector<std::string> masks;  // "*.SBK", "*.SF2"
  friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// The filter text split into its pairs; a description without masks gets
// "*.*".
std::vector<FileFilter> ParseFileFilter(const std::string& filter);

// The question asked before a save replaces a file: the upper-case file name
// followed by " already exists." CR "Do you want to replace it?".
std::string OverwriteQuestion(const std::string& dos_path);

// A saved name without an extension gets the request's default extension
// (".syx" or "syx"); a name that has one, or an empty default, is kept.
std::string WithDefaultExtension(const std::string& dos_path, const std::string& default_extension);

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  // The chosen file as an absolute DOS path, or nullopt when the user
  // cancelled (or the chosen file has no DOS form, which the implementation
  // has told the user). Does not ask the overwrite question itself: the
  // program's dialogs service does, so every implementation asks it alike.
  virtual std::optional<std::string> Choose(const FileRequest& request) = 0;
};

// For tests: records every request and answers from a script; an empty
// script cancels. Not synchronised: use it from one thread.
class ScriptedFileDialog final : public FileDialogService {
 public:
  void Answer(std::optional<std::string> dos_path) { script_.push_back(std::move(dos_path)); }
  std::optional<std::string> Choose(const FileRequest& request) override;
  const std::vector<FileRequest>& Requests() const { return requests_; }
  void Clear() {
    script_.clear();
    requests_.clear();
  }

 private:
  std::deque<std::optional<std::string>> script_;
  std::vector<FileRequest> requests_;
};

}  // namespace vantel::dialogs
