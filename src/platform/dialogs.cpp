/*
 * Turns a host's native dialog answers into the shapes commands receive. Each pick function looks
 * up the DialogHost; when there is none it calls done at once with delivered false. Otherwise it
 * passes the dialog to the host with a callback wrapping done, which maps Chosen to delivered with
 * a value, Cancelled to delivered with no value, and NeverAnswered to nothing delivered. Path
 * variants keep std::filesystem::path, text variants convert through utf8_lossy, and the raw-path
 * and list variants also drop entries that are not absolute.
 */
#include "platform/dialogs.hpp"

#include <utility>

#include "platform/host.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

// dynamic_cast yields null when the app's concrete type does not also derive from DialogHost.
DialogHost* dialog_host(AppHandle& app) { return dynamic_cast<DialogHost*>(&app); }

namespace {

// A dialog's ending in the one shape the picks answer in.
OpenFileCallback picked_path_callback(std::function<void(PickedFilePath)> done) {
  // done is moved into the callback, which owns it. A chosen path is converted to text without an
  // absoluteness check.
  return [done = std::move(done)](OpenFileAnswer answer) {
    switch (answer.end) {
      case DialogEnd::Chosen:
        done(PickedFilePath{true, text::utf8_lossy(answer.path.native())});
        return;
      case DialogEnd::Cancelled:
        done(PickedFilePath{true, std::nullopt});
        return;
      // Delivered false and no path; only delivered tells this apart from a cancel.
      case DialogEnd::NeverAnswered:
        done(PickedFilePath{});
        return;
    }
  };
}

// An entry the dialog reports is a file path only when it is absolute.
bool is_file_path(const std::filesystem::path& path) { return !path.empty() && path.is_absolute(); }

OpenFileCallback picked_raw_path_callback(std::function<void(PickedPath)> done) {
  return [done = std::move(done)](OpenFileAnswer answer) {
    switch (answer.end) {
      case DialogEnd::Chosen:
        // An empty or relative chosen path is reported exactly like a cancel: delivered, no path.
        if (!is_file_path(answer.path)) {
          done(PickedPath{true, std::nullopt});
          return;
        }
        done(PickedPath{true, std::move(answer.path)});
        return;
      case DialogEnd::Cancelled:
        done(PickedPath{true, std::nullopt});
        return;
      case DialogEnd::NeverAnswered:
        done(PickedPath{});
        return;
    }
  };
}

}  // namespace

void pick_folder(AppHandle& app, PickFolderDialog dialog, std::function<void(PickedPath)> done) {
  DialogHost* host = dialog_host(app);
  // done runs synchronously on the caller's thread; returning the void call exits at once.
  if (host == nullptr) return done(PickedPath{});
  host->show_pick_folder(std::move(dialog), picked_raw_path_callback(std::move(done)));
}

void pick_file(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedPath)> done) {
  DialogHost* host = dialog_host(app);
  if (host == nullptr) return done(PickedPath{});
  host->show_open_file(std::move(dialog), picked_raw_path_callback(std::move(done)));
}

void pick_save_path(AppHandle& app, SaveFileDialog dialog, std::function<void(PickedPath)> done) {
  DialogHost* host = dialog_host(app);
  if (host == nullptr) return done(PickedPath{});
  host->show_save_file(std::move(dialog), picked_raw_path_callback(std::move(done)));
}

void pick_file_paths(AppHandle& app, OpenFilesDialog dialog, std::function<void(PickedFilePaths)> done) {
  DialogHost* host = dialog_host(app);
  if (host == nullptr) return done(PickedFilePaths{});
  // Chosen ["/a","b","/c"] yields ["/a","/c"]. If every entry is dropped, the answer is delivered
  // with an empty list, not with no value.
  host->show_open_files(std::move(dialog), [done = std::move(done)](OpenFilesAnswer answer) {
    switch (answer.end) {
      case DialogEnd::Chosen: {
        std::vector<std::string> texts;
        for (const auto& path : answer.paths) {
          if (is_file_path(path)) texts.push_back(text::utf8_lossy(path.native()));
        }
        done(PickedFilePaths{true, std::move(texts)});
        return;
      }
      case DialogEnd::Cancelled:
        done(PickedFilePaths{true, std::nullopt});
        return;
      case DialogEnd::NeverAnswered:
        done(PickedFilePaths{});
        return;
    }
  });
}

// Built once on first call and returned by reference; lower-case and dot-less like FileFilter
// extensions.
const std::vector<std::string>& document_extensions() {
  static const std::vector<std::string> extensions{"csv", "doc",  "docm", "docx", "epub", "odp", "ods",
                                                   "odt", "pdf",  "pot",  "pps",  "ppsm", "ppsx", "ppt",
                                                   "pptm", "pptx", "rtf", "xls",  "xlsb", "xlsm", "xlsx"};
  return extensions;
}

void pick_file_path(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedFilePath)> done) {
  DialogHost* host = dialog_host(app);
  // Same no-host rule as the other picks: done is called at once with nothing delivered.
  if (host == nullptr) {
    done(PickedFilePath{});
    return;
  }
  host->show_open_file(std::move(dialog), picked_path_callback(std::move(done)));
}

void pick_folder_path(AppHandle& app, PickFolderDialog dialog, std::function<void(PickedFilePath)> done) {
  DialogHost* host = dialog_host(app);
  if (host == nullptr) {
    done(PickedFilePath{});
    return;
  }
  host->show_pick_folder(std::move(dialog), picked_path_callback(std::move(done)));
}

}  // namespace brelto::platform
