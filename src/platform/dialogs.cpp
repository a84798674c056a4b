#include "platform/dialogs.hpp"

#include <utility>

#include "platform/host.hpp"
#include "text/utf8.hpp"

namespace brelto::platform {

DialogHost* dialog_host(AppHandle& app) { return dynamic_cast<DialogHost*>(&app); }

void pick_file_path(AppHandle& app, OpenFileDialog dialog, std::function<void(PickedFilePath)> done) {
  DialogHost* host = dialog_host(app);
  if (host == nullptr) {
    done(PickedFilePath{});
    return;
  }
  host->show_open_file(std::move(dialog), [done = std::move(done)](OpenFileAnswer answer) {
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
  });
}

}  // namespace brelto::platform
