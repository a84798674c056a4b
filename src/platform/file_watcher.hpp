#pragma once
// Watching folders for changes on disk. One watcher owns one thread that
// waits for the OS's notifications and hands them to the handler, one
// notification at a time and in the order they came, with one path each:
// an added entry is a create, a removed one a remove, a change of content
// or attributes a modify of sub-kind any, and a rename two modifies of
// sub-kind name (the old path, then the new one). Paths are full paths
// spelled on top of the watched folder as it was given.
//
// A recursive watch follows folders created or moved in later as soon as
// it learns of them, and reports what such a folder already holds as
// creates, so nothing made inside it before its watch was in place is
// missed. Notifications the OS dropped (a full queue, no watch left within
// the user's limit) reach the handler as a watching error: events were
// lost. Destroying the watcher stops its thread and waits for it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

enum class FsEventKind { Any, Access, Create, Modify, Remove, Other };
enum class FsModifyKind { Any, Data, Metadata, Name, Other };

struct FsEvent {
  FsEventKind kind = FsEventKind::Any;
  // Meaningful for FsEventKind::Modify only.
  FsModifyKind modify = FsModifyKind::Any;
  std::vector<std::filesystem::path> paths;
  bool operator==(const FsEvent&) const = default;
};

// A change, or a watching error in words.
using FsNotification = Result<FsEvent>;
using FsEventHandler = std::function<void(FsNotification)>;

struct FileWatcherOptions {
  // Folders of these exact names are not watched inside (they are still
  // reported themselves): for callers that drop every path below them
  // anyway, and whose trees there can be huge.
  std::vector<std::string> unwatched_folder_names{};
};

class FileWatcher {
 public:
  // The watcher and its thread; fails when the OS gives no instance.
  static Result<std::unique_ptr<FileWatcher>> create(FsEventHandler handler, FileWatcherOptions options = {});

  virtual ~FileWatcher() = default;

  // Starts watching `path` (a folder, links followed; a file is watched
  // alone), with every folder below it when `recursive`. Fails with the
  // OS's cause when `path` itself cannot be watched; a folder below it
  // that cannot be watched is passed over (for the watch limit, one
  // watching error says so).
  virtual Status watch(const std::filesystem::path& path, bool recursive) = 0;

  // How many folders are watched right now.
  virtual std::size_t watch_count() const = 0;
};

}  // namespace brelto::platform
