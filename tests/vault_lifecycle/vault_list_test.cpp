// vaults.json: its reading rules, its layout, and the normalisations of
// reading and writing, against a real configuration folder.

#include "vault_lifecycle/vault_list.hpp"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/config_sandbox.hpp"

namespace brelto::vault_lifecycle {
namespace {

using test_support::ConfigSandbox;

// This name is relative to the sandbox's configuration folder and is passed to config.write,
// config.read and config.file.
constexpr const char* kFile = "vaults.json";

// This is the exact text expected for an empty list. It uses a two-space indent, members in a
// fixed order, absent optionals written as null, empty arrays as [], and no trailing line feed.
constexpr const char* kEmptyListFile = R"({
  "vaults": [],
  "active_vault": null,
  "default_workspace_path": null,
  "hidden_defaults": []
})";

// This text pairs with two_vaults(). The literal is split so that a raw 0x7f byte sits inside the
// icon string, which shows that this byte is written unescaped. The tab, the quotes, the
// backslashes and the 0x1f byte are escaped, and the non-ASCII label is written as is.
constexpr const char* kTwoVaultsFile = R"({
  "vaults": [
    {
      "label": "Work \"main\"",
      "path": "C:\\Users\\me\\Notes",
      "alias": null,
      "shortLabel": "W",
      "color": "blue",
      "icon": null
    },
    {
      "label": "Été",
      "path": "/home/me/Été/a\tb",
      "alias": "",
      "shortLabel": null,
      "color": null,
      "icon": "x)"
                                       "\x7f"
                                       R"("
    }
  ],
  "active_vault": "C:\\Users\\me\\Notes",
  "default_workspace_path": null,
  "hidden_defaults": [
    "/a",
    "\u001f"
  ]
})";

// This is the in-memory list matching kTwoVaultsFile. Entry fields run label, path, alias,
// shortLabel, color, icon, in the same order as the file's keys. An alias of "" and an absent
// alias stay distinct.
VaultList two_vaults() {
  return VaultList{
      {
          {"Work \"main\"", "C:\\Users\\me\\Notes", std::nullopt, "W", "blue", std::nullopt},
          {"Été", "/home/me/Été/a\tb", "", std::nullopt, std::nullopt, "x\x7f"},
      },
      "C:\\Users\\me\\Notes",
      std::nullopt,
      {"/a", "\x1f"},
  };
}

// Writing must give the exact text, and reading that text back must give the same value, so the
// layout round-trips both ways.
TEST(VaultListFile, Layout) {
  EXPECT_EQ(vault_list_file_text(VaultList{}), kEmptyListFile);
  EXPECT_EQ(vault_list_file_text(two_vaults()), kTwoVaultsFile);
  auto read = json::read<VaultList>(kTwoVaultsFile);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, two_vaults());
}

// Each malformed file must give the listed message, whose line and column point at where parsing
// stopped. Bytes that are not valid UTF-8 are reported as a read failure rather than a parse
// failure.
TEST(VaultListFile, ParseFailures) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"", "Failed to parse vault list: EOF while parsing a value at line 1 column 0"},
      {" \n ", "Failed to parse vault list: EOF while parsing a value at line 2 column 1"},
      {"\xEF\xBB\xBF{\"vaults\":[]}", "Failed to parse vault list: expected value at line 1 column 1"},
      {"{", "Failed to parse vault list: EOF while parsing an object at line 1 column 1"},
      {"{}", "Failed to parse vault list: missing field `vaults` at line 1 column 2"},
      {R"({"vaults":null})",
       "Failed to parse vault list: invalid type: unit value, expected a sequence at line 1 column 14"},
      {R"({"vaults":[],"hidden_defaults":null})",
       "Failed to parse vault list: invalid type: unit value, expected a sequence at line 1 column 35"},
      {R"({"vaults":[],"hidden_defaults":[1]})",
       "Failed to parse vault list: invalid type: integer `1`, expected a string at line 1 column 33"},
      {R"({"vaults":["x"]})",
       "Failed to parse vault list: invalid type: string \"x\", expected struct VaultEntry at line 1 column 14"},
      {R"({"vaults":[{}]})", "Failed to parse vault list: missing field `label` at line 1 column 13"},
      {R"({"vaults":[{"label":"a"}]})", "Failed to parse vault list: missing field `path` at line 1 column 24"},
      {R"({"vaults":[],"vaults":[]})", "Failed to parse vault list: duplicate field `vaults` at line 1 column 21"},
      {R"({"vaults":[],"active_vault":null,"active_vault":"x"})",
       "Failed to parse vault list: duplicate field `active_vault` at line 1 column 47"},
      {R"({"vaults":[],"active_vault":5})",
       "Failed to parse vault list: invalid type: integer `5`, expected a string at line 1 column 29"},
      {R"({"vaults":[]} x)", "Failed to parse vault list: trailing characters at line 1 column 15"},
      {"{\"vaults\":[{\"label\":\"\xff\",\"path\":\"p\"}]}", "Failed to read vault list: the file is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    // A fresh sandbox for each case keeps one case's file from affecting the next.
    ConfigSandbox config;
    config.write(kFile, c.bytes);
    // Passing nullopt means no per-vault window is asking, so the stored active vault is not
    // overridden.
    auto read = read_vault_list(std::nullopt);
    ASSERT_FALSE(read) << c.bytes;
    EXPECT_EQ(read.error(), c.error);
    // A save does not replace a stored file it could not read.
    auto saved = write_vault_list(two_vaults(), false);
    ASSERT_FALSE(saved) << c.bytes;
    // The save reports the read's own message, which shows that the stored file is read before
    // anything is written.
    EXPECT_EQ(saved.error(), c.error);
    EXPECT_EQ(config.read(kFile), c.bytes);
  }
}

// Only label and path are required. Unknown keys at both levels are ignored on reading, and the
// following write drops them while writing every known member.
TEST(VaultListFile, MissingMembersAndUnknownKeys) {
  ConfigSandbox config;
  config.write(kFile, R"({"extra": {"a": [1]}, "vaults": [{"label": "A", "path": "B", "extra": 1}],
                          "active_vault": null})");
  auto read = read_vault_list(std::nullopt);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read,
            (VaultList{
                {{"A", "B", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}, std::nullopt, std::nullopt, {}}));
  ASSERT_TRUE(write_vault_list(*read, false));
  EXPECT_EQ(config.read(kFile), R"({
  "vaults": [
    {
      "label": "A",
      "path": "B",
      "alias": null,
      "shortLabel": null,
      "color": null,
      "icon": null
    }
  ],
  "active_vault": null,
  "default_workspace_path": null,
  "hidden_defaults": []
})");
}

// A missing file reads as the default list. When an instance path is given, that path becomes the
// active vault even though no file exists.
TEST(VaultListFile, NoFileIsTheEmptyList) {
  ConfigSandbox config;
  EXPECT_EQ(read_vault_list(std::nullopt).value(), VaultList{});
  VaultList in_window;
  in_window.active_vault = "/vaults/one";
  EXPECT_EQ(read_vault_list(std::string("/vaults/one")).value(), in_window);
}

TEST(VaultListFile, ReadingNormalisesPathsAndColours) {
  ConfigSandbox config;
  const std::string home = config.home().string();
  config.write(kFile, R"({"vaults": [
      {"label": "1", "path": "~", "color": "  Blue "},
      {"label": "2", "path": "~/Notes/a", "color": "teal"},
      {"label": "3", "path": "~\\Notes", "color": "Grey"},
      {"label": "4", "path": "\\\\?\\C:\\V", "color": ""},
      {"label": "5", "path": "\\\\?\\UNC\\srv\\share\\x", "color": "GRAY"},
      {"label": "6", "path": "\\??\\D:\\x", "color": null},
      {"label": "7", "path": "\\\\?\\unc\\srv"},
      {"label": "8", "path": "~user"},
      {"label": "8", "path": "~USER"}
    ],
    "active_vault": "~/Notes/a", "default_workspace_path": "", "hidden_defaults": ["~", "\\??\\UNC\\s\\h"]})");
  auto read = read_vault_list(std::nullopt);
  ASSERT_TRUE(read) << read.error();
  std::vector<std::string> paths;
  std::vector<std::optional<std::string>> colors;
  for (const auto& entry : read->vaults) {
    paths.push_back(entry.path);
    colors.push_back(entry.color);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{home, home + "/Notes/a", "~\\Notes", "C:\\V", "\\\\srv\\share\\x", "D:\\x",
                                             "unc\\srv", "~user", "~USER"}));
  EXPECT_EQ(colors, (std::vector<std::optional<std::string>>{"blue", std::nullopt, std::nullopt, std::nullopt, "gray",
                                                             std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(read->active_vault, home + "/Notes/a");
  // An empty default workspace path is kept as "" rather than becoming none. The hidden defaults
  // get the same path treatment as the vault paths.
  EXPECT_EQ(read->default_workspace_path, "");
  EXPECT_EQ(read->hidden_defaults, (std::vector<std::string>{home, "\\\\s\\h"}));
  // The file is not touched by reading.
  EXPECT_NE(config.read(kFile).find("\"  Blue \""), std::string::npos);
}

// A window opened for one vault reads that vault as active, whatever the file says. The prefix is
// stripped but the tilde is not expanded, and the last case shows that an invalid byte is
// replaced. The stored vaults are still read in full.
TEST(VaultListFile, AWindowForOneVaultSeesItAsActive) {
  ConfigSandbox config;
  config.write(kFile, R"({"vaults": [{"label": "A", "path": "/a"}], "active_vault": "/a"})");
  struct Case {
    std::string instance;
    std::string active;
  };
  const Case cases[] = {
      {"/b", "/b"},
      {"~/b", "~/b"},  // taken as given, not expanded
      {"\\\\?\\C:\\b", "C:\\b"},
      {"/b\xff", "/b\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    auto read = read_vault_list(c.instance);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->active_vault, c.active);
    EXPECT_EQ(read->vaults.size(), 1u);
  }
  // Without an instance path, the stored "/a" comes back unchanged, so the earlier reads did not
  // rewrite the file.
  EXPECT_EQ(read_vault_list(std::nullopt).value().active_vault, "/a");
}

// Writing strips the same prefixes and reduces colours as reading does, but it leaves "~"
// unexpanded. Repeated labels, an empty label and paths that differ only in case are all kept.
TEST(VaultListFile, WritingStripsPrefixesReducesColoursAndKeepsTheRest) {
  ConfigSandbox config;
  VaultList list{
      {
          {"A", "~/Notes", std::nullopt, std::nullopt, " Purple ", std::nullopt},
          {"", "\\\\?\\UNC\\srv\\share", std::nullopt, std::nullopt, "teal", std::nullopt},
          {"A", "~/notes", std::nullopt, std::nullopt, "", std::nullopt},
      },
      "\\??\\C:\\V",
      "\\\\?\\D:\\W",
      {"~", "\\\\?\\E:\\H"},
  };
  ASSERT_TRUE(write_vault_list(list, false));
  auto stored = json::read<VaultList>(config.read(kFile));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, (VaultList{
                         {
                             {"A", "~/Notes", std::nullopt, std::nullopt, "purple", std::nullopt},
                             {"", "\\\\srv\\share", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                             {"A", "~/notes", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
                         },
                         "C:\\V",
                         "D:\\W",
                         {"~", "E:\\H"},
                     }));
  // Only vaults.json may remain in the configuration folder after the write.
  EXPECT_EQ(config.entries(), std::vector<std::string>{kFile}) << "no temporary file is left";
}

// With true, the per-vault form, the writer takes the active vault from what is stored and never
// from the list it is given.
TEST(VaultListFile, AWindowForOneVaultNeverChangesTheStoredActiveVault) {
  ConfigSandbox config;
  VaultList list = two_vaults();
  list.active_vault = "/chosen/in/window";

  // No stored file: its active vault is none, and none is written.
  ASSERT_TRUE(write_vault_list(list, true));
  // Nothing was stored, so none is written even though the list names a vault.
  EXPECT_EQ(json::read<VaultList>(config.read(kFile)).value().active_vault, std::nullopt);

  config.write(kFile, R"({"vaults": [], "active_vault": "~/stored"})");
  ASSERT_TRUE(write_vault_list(list, true));
  auto stored = json::read<VaultList>(config.read(kFile)).value();
  EXPECT_EQ(stored.active_vault, "~/stored");  // exactly as stored
  // The vaults themselves are still taken from the list.
  EXPECT_EQ(stored.vaults, list.vaults);

  // An ordinary window stores the active vault it was given.
  ASSERT_TRUE(write_vault_list(list, false));
  EXPECT_EQ(json::read<VaultList>(config.read(kFile)).value().active_vault, "/chosen/in/window");
}

// Runs `body` in a forked child; its exit code, or 128 + the signal.
pid_t start_child(const std::function<int()>& body) {
  pid_t pid = ::fork();
  // The child leaves through _exit, which skips the parent's exit handlers and the test
  // framework's teardown. Only the parent goes on past this line.
  if (pid == 0) ::_exit(body());
  return pid;
}

int exit_code_of(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Adding 128 to the signal number keeps a crashed child apart from the codes 0, 1 and 2 that the
  // bodies return.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The n of a stored active vault "/v/<n>"; -1 for anything else.
int active_number(const ConfigSandbox& config) {
  // The file is parsed directly, so no instance path overrides the active vault. A file that
  // cannot be parsed gives -1.
  auto stored = parse_vault_list_file(config.file(kFile));
  if (!stored || !stored->active_vault || !stored->active_vault->starts_with("/v/")) return -1;
  // For example, "/v/17" gives substr "17" and returns 17.
  return std::stoi(stored->active_vault->substr(3));
}

TEST(VaultListFile, AWindowForOneVaultNeverWritesBackAnOlderActiveVault) {
  // Real processes: an ordinary window that moves the active vault on with
  // every save, a per-vault window saving its own list in between, and an
  // observer reading the file all the while. The per-vault window keeps
  // what is stored when it writes, so the stored active vault only ever
  // moves forward.
  ConfigSandbox config;
  // Three hundred saves per writer give the writes many chances to interleave.
  constexpr int kSaves = 300;
  VaultList start = two_vaults();
  // Starting at 0 matches the observer's initial last value, so the first reading does not count
  // as a step back.
  start.active_vault = "/v/0";
  ASSERT_TRUE(write_vault_list(start, false));

  // Closed by the parent once both windows are done.
  int stop[2];
  // No data is ever sent through the pipe. The parent closing its write end is the only signal,
  // which is why every child closes its own copy of stop[1].
  ASSERT_EQ(::pipe(stop), 0);
  // Exit codes: 0 clean, 1 a save failed, 2 an older active vault was seen.
  pid_t observer = start_child([&] {
    ::close(stop[1]);
    int last = 0;
    bool stepped_back = false;
    for (;;) {
      pollfd done{stop[0], POLLIN, 0};
      // The pipe is checked before the file is read, so the reading taken on the last pass comes
      // after both writers have exited. A timeout of 0 keeps the loop from blocking.
      const bool last_look = ::poll(&done, 1, 0) > 0;
      const int seen = active_number(config);
      // Any reading below the highest one seen counts as a step back, including a -1 from a file
      // that could not be parsed at that moment.
      if (seen < last) stepped_back = true;
      last = std::max(last, seen);
      if (last_look) return stepped_back ? 2 : 0;
    }
  });
  ::close(stop[0]);
  pid_t ordinary = start_child([&] {
    ::close(stop[1]);
    VaultList list = two_vaults();
    bool stepped_back = false;
    for (int n = 1; n <= kSaves; ++n) {
      list.active_vault = "/v/" + std::to_string(n);
      if (!write_vault_list(list, false)) return 1;
      // Only this process changes it: nothing but n may be stored now.
      if (active_number(config) != n) stepped_back = true;
    }
    return stepped_back ? 2 : 0;
  });
  // The per-vault window offers its own active vault, which must never reach the file. The label
  // changes on each save so that every write differs.
  pid_t per_vault = start_child([&] {
    ::close(stop[1]);
    VaultList list = two_vaults();
    list.active_vault = "/the/window/vault";
    for (int n = 1; n <= kSaves; ++n) {
      list.vaults[0].label = "window save " + std::to_string(n);
      if (!write_vault_list(list, true)) return 1;
    }
    return 0;
  });
  // Both writers are reaped before the write end is closed, so the observer's final look follows
  // every save.
  EXPECT_EQ(exit_code_of(ordinary), 0) << "the ordinary window saw an older active vault come back";
  EXPECT_EQ(exit_code_of(per_vault), 0);
  ::close(stop[1]);
  EXPECT_EQ(exit_code_of(observer), 0) << "the stored active vault stepped back";
  // After all the saves, the ordinary window's last value, 300, must be the one stored.
  EXPECT_EQ(active_number(config), kSaves) << config.read(kFile);
}

}  // namespace
}  // namespace brelto::vault_lifecycle
