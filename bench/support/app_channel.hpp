#pragma once
// Drives the real executable over its JSON-lines channel (docs/channel.md),
// in a sandbox of its own: HOME, the XDG folders, the cache folder and a
// copy of the executable (its logs folder lands beside it) all below one
// folder, so that a run never reads or writes the user's own settings.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace brelto::bench {

using Json = nlohmann::json;

// The executable the benchmarks drive: the one they were built with, or
// the one `BRELTO_BENCH_APP` names (to time an older build beside it).
std::filesystem::path app_executable();

struct AppSandbox {
  std::filesystem::path root;

  std::filesystem::path home() const { return root / "home"; }
  std::filesystem::path cache() const { return root / "cache"; }
  std::filesystem::path executable() const { return root / "bin" / "brelto"; }

  // Empties `root` and lays the sandbox out in it, with a copy of
  // `app_executable()`.
  static Result<AppSandbox> create(const std::filesystem::path& root);
};

// One reply: its "ok" value, and how long it took from writing the command
// line to reading the whole reply line (parsing it is not counted).
struct Reply {
  Json ok;
  double seconds = 0;
  std::size_t bytes = 0;  // of the reply line
};

class AppSession {
 public:
  // Starts the executable and waits for its ready line.
  static Result<AppSession> start(const AppSandbox& sandbox);

  // Sends a command and waits for its reply; an "error" reply fails with
  // its text.
  Result<Reply> call(const std::string& command, const Json& args,
                     std::chrono::milliseconds timeout = std::chrono::minutes(10));

  // Saves a vault list that holds `vault` alone, as the active vault: the
  // listing and search commands take only registered vaults.
  Status register_vault(const std::filesystem::path& vault);

  // The process's peak resident size so far (VmHWM), in KiB.
  Result<std::uint64_t> peak_memory_kib() const;

  // Asks the app to quit and waits for it to exit.
  Status quit();

 private:
  explicit AppSession(platform::ChildProcess child) : child_(std::move(child)) {}
  Result<std::string> next_line(std::chrono::milliseconds timeout);
  std::string stderr_tail();

  platform::ChildProcess child_;
  int next_id_ = 1;
};

}  // namespace brelto::bench
