#pragma once
// The app's own recent writes. For two seconds after the app writes,
// creates, moves or deletes a file (or a whole folder), the vault watcher
// can tell that change from one made by another program and lists it under
// `selfPaths` of "vault-changed".
//
// Two process-wide tables, one of files and one of folders (a folder covers
// everything below it). Paths are compared by key: `\` taken as `/`, no
// trailing slash, `/private/tmp` written `/tmp`, then lower-cased with the
// full Unicode mapping. Nothing is resolved against the file system.

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace brelto::vault_watcher {

// How long a record counts as the app's own write.
inline constexpr std::chrono::seconds kSelfWriteRetention{2};

// Records the file at `path` as just written by the app.
void mark_self_write(const std::filesystem::path& path);
// Records the folder at `path`, and with it everything below it.
void mark_self_write_tree(const std::filesystem::path& path);
// True when the app recorded the path, or a folder above it, less than two
// seconds ago.
bool is_self_write(const std::filesystem::path& path);

// The comparison key of a path.
std::string self_write_key(const std::filesystem::path& path);

// The two tables with their clock. The functions above use one process-wide
// instance on the steady clock; tests build their own with a clock they
// move by hand.
class SelfWriteRegistry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit SelfWriteRegistry(Clock clock = [] { return std::chrono::steady_clock::now(); });

  void mark(const std::filesystem::path& path);
  void mark_tree(const std::filesystem::path& path);
  bool contains(const std::filesystem::path& path);

  // A file record made before the write it stands for: the watcher, on a
  // thread of its own, may handle the change before the writer returns.
  // A write that then fails withdraws it, which puts back the record the
  // path had before (unless the path was recorded again meanwhile).
  struct AheadMark {
    std::string key;
    std::chrono::steady_clock::time_point at;
    std::optional<std::chrono::steady_clock::time_point> previous;
  };
  AheadMark mark_ahead(const std::filesystem::path& path);
  void withdraw(const AheadMark& mark);

 private:
  using Table = std::unordered_map<std::string, std::chrono::steady_clock::time_point>;

  // Removes the records that are two seconds old or older; a record from
  // the future (a clock anomaly) stays.
  void prune(Table& table) const;

  Clock clock_;
  std::mutex paths_mutex_;
  Table paths_;
  std::mutex trees_mutex_;
  Table trees_;
};

SelfWriteRegistry& process_self_writes();

}  // namespace brelto::vault_watcher
