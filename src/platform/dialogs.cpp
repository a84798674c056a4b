#include "platform/dialogs.hpp"

#include <utility>

#include "platform/host.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

DialogHost* dialog_host(AppHandle& app) { return dynamic_cast<DialogHost*>(&app); }

namespace {

// A dialog's ending in the one shape the picks answer in.
OpenFileCallback picked_path_callback(std::function<void(PickedFilePath)> done) {
  return [done = std::move(done)](OpenFileAnswer answer) {
    switch (answer.end) {
      case DialogEnd::Chosen:
        done(PickedFilePath{true, text::utf8_lossy(answer.path.native())});
        return;
      case DialogEnd::Cancelled:
        done(PickedFilePath{true, std::nullopt});
        return;
      case DialogEnd::NeverAnswered:
        done(PickedFilePath{});
        return;
    }
  };
}

}  // namespace

void pick_file_path(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedFilePath)> done) {
  DialogHost* host = dialog_host(app);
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
