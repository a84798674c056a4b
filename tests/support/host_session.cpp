/*
 * Runs a copy of the test host executable in its own temp sandbox and talks to it in JSON lines
 * over its stdin and stdout. The constructor spawns the child with HOME, the XDG folders and the
 * runtime folder pointed into the sandbox, then reads the ready line. call and query tag each
 * request with a rising id, and await_id reads lines until that id's reply, keeping every other
 * line in others_ for take_other_lines. The free helpers seed the vault list either through a
 * running host or as a file before one starts.
 */
#include "support/host_session.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brelto::test_support {

namespace fs = std::filesystem;

Sandbox::Sandbox() {
  fs::create_directories(root() / "bin");
  fs::create_directories(home());
  // The runtime folder holds the single-instance socket: one per sandbox.
  fs::create_directories(root() / "run");
  // owner_all leaves the folder to its owner alone (mode 0700).
  fs::permissions(root() / "run", fs::perms::owner_all);
  fs::copy_file(BRELTO_TESTHOST_PATH, executable());
}

HostSession::HostSession(const Sandbox& sandbox, std::vector<std::pair<std::string, std::string>> extra_env,
                         std::vector<std::string> extra_args)
    : child_([&] {
        platform::ProcessOptions launch;
        launch.argv = {sandbox.executable().string()};
        launch.argv.insert(launch.argv.end(), extra_args.begin(), extra_args.end());
        launch.cwd = sandbox.root();
        launch.stdin_mode = platform::StdinMode::Pipe;
        launch.stderr_mode = platform::OutputMode::Inherit;
        // nullopt entries remove the variable from the child's environment; the extra_env pairs
        // are appended after these.
        launch.env_changes = {{"HOME", sandbox.home().string()},
                            {"XDG_CONFIG_HOME", std::nullopt},
                            {"XDG_DATA_HOME", (sandbox.home() / ".local" / "share").string()},
                            {"XDG_CACHE_HOME", (sandbox.home() / ".cache").string()},
                            {"XDG_RUNTIME_DIR", (sandbox.root() / "run").string()},
                            {"brelto_app_config_namespace", std::nullopt},
                            {"BRELTO_TEST_HOST", std::nullopt}};
        for (auto& [key, value] : extra_env) launch.env_changes.emplace_back(key, value);
        auto child = platform::ChildProcess::spawn(launch);
        if (!child) throw std::runtime_error(child.error());
        return std::move(*child);
      }()) {
  // The first output line is taken as the ready line before any command is sent; a missing one is
  // a test failure, but construction still completes.
  ready_ = next();
  if (!ready_.contains("ready")) ADD_FAILURE() << "first line is not the ready line: " << ready_.dump();
}

void HostSession::send(const Json& line) {
  auto written = child_.write_stdin(line.dump() + "\n");
  if (!written) ADD_FAILURE() << "write to the host failed: " << written.error();
}

void HostSession::send_raw(std::string_view text) {
  auto written = child_.write_stdin(std::string(text) + "\n");
  if (!written) ADD_FAILURE() << "write to the host failed: " << written.error();
}

std::optional<std::string> HostSession::next_raw(std::chrono::milliseconds timeout) {
  return child_.read_line(timeout);
}

Json HostSession::next(std::chrono::milliseconds timeout) {
  auto line = child_.read_line(timeout);
  if (!line) {
    ADD_FAILURE() << "no output line within " << timeout.count() << " ms";
    return Json();
  }
  // With exceptions off, bad text yields a discarded value instead of throwing, and that value is
  // returned.
  Json parsed = Json::parse(*line, nullptr, false);
  if (parsed.is_discarded()) ADD_FAILURE() << "output line is not JSON: " << *line;
  return parsed;
}

Json HostSession::await_id(int id) {
  // At most 1000 lines are read; a timeout (null line) or 1000 unrelated lines both end in a null
  // Json.
  for (int guard = 0; guard < 1000; ++guard) {
    Json line = next();
    if (line.is_null()) return line;
    if (line.contains("id") && line["id"] == id) return line;
    others_.push_back(line);
  }
  return Json();
}

Json HostSession::call(const std::string& command, const Json& args) {
  // Ids start at 1 and grow by one per call or query: the first call sends id 1, a later query id
  // 2.
  int id = next_id_++;
  send(Json{{"id", id}, {"cmd", command}, {"args", args}});
  return await_id(id);
}

Json HostSession::query(const Json& query_line) {
  int id = next_id_++;
  Json line = query_line;
  // Any id already present in query_line is overwritten.
  line["id"] = id;
  send(line);
  return await_id(id);
}

std::vector<Json> HostSession::take_other_lines() {
  // Anything already written but not read yet.
  while (auto line = child_.read_line(std::chrono::milliseconds(50))) {
    others_.push_back(Json::parse(*line, nullptr, false));
  }
  return std::exchange(others_, {});
}

std::optional<int> HostSession::wait_exit(std::chrono::milliseconds timeout) {
  auto status = child_.wait_for(timeout);
  if (!status) {
    ADD_FAILURE() << "the host did not exit within " << timeout.count() << " ms";
    // The child is killed so a hung host does not outlive the test.
    child_.kill();
    return std::nullopt;
  }
  return status->code;
}

void register_vault(HostSession& host, const fs::path& vault, const std::string& label) {
  Json list = {{"vaults", {{{"label", label}, {"path", vault.string()}}}}, {"active_vault", vault.string()}};
  ASSERT_EQ(host.call("save_vault_list", Json{{"list", list}})["ok"], nullptr);
}

void write_vault_list(const Sandbox& sandbox, const fs::path& vault, bool active, const std::string& label) {
  Json list = {{"vaults", {{{"label", label}, {"path", vault.string()}}}}};
  // Without active, the list has no active_vault member at all.
  if (active) list["active_vault"] = vault.string();
  write_text_file(sandbox.config_dir() / "vaults.json", list.dump(2));
}

}  // namespace brelto::test_support
