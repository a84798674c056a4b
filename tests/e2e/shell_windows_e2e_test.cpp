// The shell's window services through the real executable: a second launch
// hands its Markdown files, deep link or plain start to the running one and
// ends; the deep-link scheme is registered for the user; a socket left by a
// dead instance is taken over; a process for one vault runs beside; the
// calling window's minimum size; vault windows; the X clipboard.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "support/host_session.hpp"
#include "support/xvfb_server.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::write_text_file;

struct Launch {
  std::optional<int> code;
  std::string stdout_text;
};

// Another launch of the sandbox's executable, with the environment the
// host session gives its own.
Launch launch_again(const Sandbox& sandbox, std::vector<std::string> args, const fs::path& cwd) {
  platform::ProcessOptions invocation;
  invocation.argv = {sandbox.executable().string()};
  invocation.argv.insert(invocation.argv.end(), args.begin(), args.end());
  invocation.cwd = cwd;
  invocation.env_changes = {{"HOME", sandbox.home().string()},
                      {"XDG_CONFIG_HOME", std::nullopt},
                      {"XDG_DATA_HOME", (sandbox.home() / ".local" / "share").string()},
                      {"XDG_CACHE_HOME", (sandbox.home() / ".cache").string()},
                      {"XDG_RUNTIME_DIR", sandbox.runtime_dir().string()},
                      {"brelto_app_config_namespace", std::nullopt},
                      {"BRELTO_TEST_HOST", std::nullopt}};
  auto output = platform::run_to_completion(invocation, {}, std::chrono::seconds(60));
  if (!output) return {std::nullopt, output.error()};
  return {output->status.code, output->stdout_text};
}

// Lines the host wrote while the last launch was handled: the query is
// answered only after everything the loop had before it.
std::vector<Json> events_so_far(HostSession& host) {
  (void)host.query(Json{{"query", "window"}});
  std::vector<Json> events;
  for (auto& line : host.take_other_lines()) {
    if (line.contains("event")) events.push_back(line);
  }
  return events;
}

TEST(ShellWindowsE2E, ASecondLaunchHandsItsFilesToTheRunningInstance) {
  Sandbox sandbox;
  const fs::path vault = sandbox.root() / "vault";
  write_text_file(vault / "note.md", "# note");
  write_text_file(vault / "deep" / "Other.md", "# other");
  HostSession host(sandbox);
  test_support::register_vault(host, vault);

  // Before the page takes the launch files, they wait.
  Launch first = launch_again(sandbox, {"note.md", "missing.md"}, vault);
  EXPECT_EQ(first.code, 0);
  EXPECT_EQ(first.stdout_text, "");
  EXPECT_TRUE(events_so_far(host).empty());
  Json taken = host.call("take_markdown_launch");
  const std::string root = vault.string();
  EXPECT_EQ(taken["ok"], Json::parse(R"([{"kind":"vaultNote","path":")" + (vault / "note.md").string() +
                                     R"(","vaultRoot":")" + root + R"(","notePath":"note"}])"));

  // From then on they are sent.
  Launch second = launch_again(sandbox, {(vault / "deep" / "Other.md").string()}, sandbox.root());
  EXPECT_EQ(second.code, 0);
  auto events = events_so_far(host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Json::parse(R"({"event":"markdown-open-request","target":"*","payload":{"paths":[")" +
                                   (vault / "deep" / "Other.md").string() + R"("]}})"));
  EXPECT_EQ(host.call("take_markdown_launch")["ok"], Json::array());

  // A deep link, and a plain launch that brings window main forward.
  host.send(Json{{"window_event", "minimized"}});
  host.send(Json{{"window_event", "focused"}, {"focused", false}});
  EXPECT_EQ(launch_again(sandbox, {"brelto://open?vault=notes"}, sandbox.root()).code, 0);
  events = events_so_far(host);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], Json::parse(R"({"event":"deep-link://new-url","target":"*","payload":["brelto://open?vault=notes"]})"));
  Json window = host.query(Json{{"query", "window"}})["ok"];
  EXPECT_EQ(window["minimized"], false);
  EXPECT_EQ(window["focused"], true);
  EXPECT_EQ(window["visible"], true);

  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
  // The socket went with the instance.
  EXPECT_FALSE(fs::exists(sandbox.runtime_dir() / "com.brelto.app" / "instance.sock"));
}

TEST(ShellWindowsE2E, TheSchemeIsRegisteredAndAStaleSocketIsTakenOver) {
  Sandbox sandbox;
  // A socket a killed instance left behind, nobody listening.
  const fs::path folder = sandbox.runtime_dir() / "com.brelto.app";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder / "instance.sock").string();
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);

  HostSession host(sandbox);
  Json described = host.query(Json{{"query", "host"}})["ok"];
  EXPECT_NE(std::find(described["plugins"].begin(), described["plugins"].end(), "single-instance"),
            described["plugins"].end());
  EXPECT_EQ(described["deep_link_schemes"], Json::array({"brelto"}));
  const std::string entry =
      read_text_file(sandbox.home() / ".local/share/applications/com.brelto.app-url-handler.desktop");
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/brelto;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"" + sandbox.executable().string() + "\" %u\n"), std::string::npos) << entry;

  EXPECT_EQ(launch_again(sandbox, {}, sandbox.root()).code, 0);

  // A process for one vault is no second launch: it runs beside.
  const fs::path vault = sandbox.root() / "vault";
  fs::create_directories(vault);
  HostSession beside(sandbox, {}, {"--brelto-vault-instance", vault.string()});
  EXPECT_TRUE(beside.ready().contains("ready"));
  Json plugins = beside.query(Json{{"query", "host"}})["ok"]["plugins"];
  EXPECT_EQ(std::find(plugins.begin(), plugins.end(), "single-instance"), plugins.end());
}

TEST(ShellWindowsE2E, WindowCommandsActOnTheCallingWindowAndStartVaultWindows) {
  Sandbox sandbox;
  HostSession host(sandbox, {{"BRELTO_TEST_HOST", R"({"scale_factor":1.5})"}});
  Json before = host.query(Json{{"query", "window"}})["ok"];
  EXPECT_EQ(host.call("update_current_window_min_size", Json{{"minWidth", 4000}, {"minHeight", 10}, {"growToFit", true}}),
            Json::parse(R"({"id":2,"ok":null})"));
  Json after = host.query(Json{{"query", "window"}})["ok"];
  EXPECT_EQ(after["min_width"], 4000);
  EXPECT_EQ(after["min_height"], 10);
  EXPECT_EQ(after["width"], 6000);
  EXPECT_EQ(after["height"], before["height"]);

  const fs::path vault = sandbox.root() / "Other Vault";
  write_text_file(vault / "a.md", "a");
  EXPECT_EQ(host.call("open_vault_in_new_window", Json{{"vaultPath", vault.string()}, {"vaultColor", "Green"}})["ok"],
            nullptr);
  EXPECT_EQ(host.call("open_vault_in_new_window", Json{{"vaultPath", (vault / "a.md").string()}})["error"],
            "Vault path must be a directory");
}

TEST(ShellWindowsE2E, TheClipboardRoundTripsThroughX) {
  test_support::XvfbServer x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb or xclip here";
  Sandbox sandbox;
  HostSession host(sandbox, {{"DISPLAY", x.display()}, {"WAYLAND_DISPLAY", ""}});
  std::string text = "Grüße\n";
  while (text.size() < 100 * 1024) text += "a clipboard larger than a pipe holds\n";
  EXPECT_EQ(host.call("copy_text_to_clipboard", Json{{"text", text}})["ok"], nullptr);
  EXPECT_EQ(host.call("read_text_from_clipboard")["ok"], text);
  Json missing = host.call("copy_text_to_clipboard");
  EXPECT_EQ(missing["error"],
            "invalid args `text` for command `copy_text_to_clipboard`: command copy_text_to_clipboard missing required "
            "key text");
}

}  // namespace
}  // namespace brelto::e2e
