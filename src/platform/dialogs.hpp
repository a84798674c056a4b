#pragma once
// Native file dialogs, as the host offers them. A dialog is asked for from
// any thread; the host shows it from its event loop and answers through the
// callback once, from any thread, without the asker waiting on a thread of
// its own. In the headless host the page's side of the channel answers it
// (docs/channel.md).

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brelto::platform {

class AppHandle;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot
};

// An open-file dialog for one file. Everything unset is the system's default.
struct OpenFileDialog {
  std::optional<std::string> title{};
  std::vector<FileFilter> filters{};
  std::optional<std::filesystem::path> starting_folder{};
};

// A folder dialog for one folder. Everything unset is the system's default.
struct PickFolderDialog {
  std::optional<std::string> title{};
  std::optional<std::filesystem::path> starting_folder{};
};

// An open-file dialog for several files.
struct OpenFilesDialog {
  std::optional<std::string> title{};
  std::vector<FileFilter> filters{};
  std::optional<std::filesystem::path> starting_folder{};
};

// A save dialog for one file, with the file name it suggests.
struct SaveFileDialog {
  std::optional<std::string> title{};
  std::vector<FileFilter> filters{};
  std::optional<std::filesystem::path> starting_folder{};
  std::optional<std::string> file_name{};
};

// How a dialog ended: a file (or folder) chosen, the user cancelled, or no answer will
// ever come (there is no dialog host, or it went away with the dialog open).
enum class DialogEnd { Chosen, Cancelled, NeverAnswered };

struct OpenFileAnswer {
  DialogEnd end = DialogEnd::NeverAnswered;
  std::filesystem::path path{};  // set when Chosen
};

using OpenFileCallback = std::function<void(OpenFileAnswer)>;

struct OpenFilesAnswer {
  DialogEnd end = DialogEnd::NeverAnswered;
  std::vector<std::filesystem::path> paths{};  // set when Chosen, in the dialog's order
};

using OpenFilesCallback = std::function<void(OpenFilesAnswer)>;

// What a host that shows dialogs implements beside AppHandle.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  // Calls `done` exactly once.
  virtual void show_open_file(OpenFileDialog dialog, OpenFileCallback done) = 0;
  // Calls `done` exactly once; `path` is the chosen folder. A host that has
  // no folder dialog never answers.
  virtual void show_pick_folder(PickFolderDialog dialog, OpenFileCallback done) {
    (void)dialog;
    done(OpenFileAnswer{});
  }
  // Calls `done` exactly once. A host that has no such dialog never answers.
  virtual void show_open_files(OpenFilesDialog dialog, OpenFilesCallback done) {
    (void)dialog;
    done(OpenFilesAnswer{});
  }
  virtual void show_save_file(SaveFileDialog dialog, OpenFileCallback done) {
    (void)dialog;
    done(OpenFileAnswer{});
  }
};

// The application's dialog host; null when the host shows none.
DialogHost* dialog_host(AppHandle& app);

// The one shape every single-file pick of the app answers in: the chosen
// file's path as text (bytes that are not UTF-8 replaced), nothing when the
// user cancelled, and `delivered` false when no answer came.
struct PickedFilePath {
  bool delivered = false;
  std::optional<std::string> path{};
};

// Shows `dialog` and hands `done` the pick, once. Without a dialog host
// `done` is called at once with no answer delivered.
void pick_file_path(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedFilePath)> done);

// The same for a folder dialog: the chosen folder's path as text.
void pick_folder_path(AppHandle& app, PickFolderDialog dialog, std::function<void(PickedFilePath)> done);

// The other forms a dialog's answer reaches a command in. An entry the
// dialog reports that is not a file path (not absolute, or empty) counts as
// no choice for a single entry, and is left out of a list.

// The chosen entry as a path, unchanged.
struct PickedPath {
  bool delivered = false;
  std::optional<std::filesystem::path> path{};
};

// Every chosen entry's path as text, in the dialog's order (possibly none).
struct PickedFilePaths {
  bool delivered = false;
  std::optional<std::vector<std::string>> paths{};
};

// A folder, a file, or a save location, answered as a path.
void pick_folder(AppHandle& app, PickFolderDialog dialog, std::function<void(PickedPath)> done);
void pick_file(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedPath)> done);
void pick_save_path(AppHandle& app, SaveFileDialog dialog, std::function<void(PickedPath)> done);
// Several files, answered as texts.
void pick_file_paths(AppHandle& app, OpenFilesDialog dialog, std::function<void(PickedFilePaths)> done);

// The documents the import dialogs offer, in the order they are listed.
const std::vector<std::string>& document_extensions();

}  // namespace brelto::platform
