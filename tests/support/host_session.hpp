#pragma once
// Drives the real executable over its JSON-lines channel, in a sandbox of
// its own: a copy of the executable in a temp folder (so its `logs` folder
// lands there too) and HOME and the XDG folders inside the same temp folder.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/process.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

using Json = nlohmann::ordered_json;

class Sandbox {
 public:
  Sandbox();
  const std::filesystem::path& root() const { return folder_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path executable() const { return root() / "bin" / "brelto"; }
  std::filesystem::path config_dir() const { return home() / ".config" / "com.brelto.app"; }
  std::filesystem::path log_dir() const { return root() / "bin" / "logs"; }
  std::filesystem::path runtime_dir() const { return root() / "run"; }

 private:
  TempFolder folder_{"brelto-e2e"};
};

class HostSession {
 public:
  // Starts the executable and waits for its ready line.
  explicit HostSession(const Sandbox& sandbox, std::vector<std::pair<std::string, std::string>> extra_env = {},
                       std::vector<std::string> extra_args = {});

  const Json& ready() const { return ready_; }

  void send(const Json& line);
  // Sends `text` as it is (a line break is added); for lines a Json cannot
  // hold or that are meant to be broken.
  void send_raw(std::string_view text);
  // The next output line as written, or nothing after `timeout`.
  // The waits are generous: a passing test never waits them out, and a
  // machine loaded by a parallel or sanitized test run is slow.
  std::optional<std::string> next_raw(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // The next output line, or a test failure after `timeout`.
  Json next(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Sends a command and returns its reply line (other lines before it are kept).
  Json call(const std::string& command, const Json& args = Json::object());
  Json query(const Json& query_line);
  // Lines seen while waiting for replies that were not replies.
  std::vector<Json> take_other_lines();

  // Waits for the process to end and returns its exit code.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  void close_stdin() { child_.close_stdin(); }

 private:
  Json await_id(int id);

  platform::ChildProcess child_;
  Json ready_;
  int next_id_ = 1;
  std::vector<Json> others_;
};

// Saves a vault list through the host that holds `vault` alone, as the
// active vault, so the commands that work only in known vaults take it.
void register_vault(HostSession& host, const std::filesystem::path& vault, const std::string& label = "Notes");
// Writes the vault list that holds `vault` alone (the active vault when
// `active`) before a host starts.
void write_vault_list(const Sandbox& sandbox, const std::filesystem::path& vault, bool active = true,
                      const std::string& label = "Notes");

}  // namespace brelto::test_support
