// The vault's agent permission mode in `.brelto/ai.json`: a strict reader
// that takes every problem for "no mode", and a writer that keeps a damaged
// file aside before replacing it.

#include "vault_lifecycle/ai_config/vault_ai_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_folder.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;
using test_support::names_in;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

// Any problem reads as "no mode". Problems include a version that is negative, not a number, or
// 4294967296 (one past the 32-bit range), a duplicate key even with equal values, text after the
// object, and bytes that are not UTF-8. A missing version or another version is accepted, and
// unknown keys are skipped. The mode is trimmed and lower-cased.
TEST(VaultAiConfigRead, TableOfFiles) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::string> mode;
  };
  const std::vector<Case> cases{
      {"no file", std::nullopt, std::nullopt},
      {"written form", "{\n  \"version\": 1,\n  \"ai_agent_permission_mode\": \"safe\"\n}", "safe"},
      {"other version, mode to normalise", R"({"version": 7, "ai_agent_permission_mode": " Power_User "})", "power_user"},
      {"no version", R"({"ai_agent_permission_mode": "SAFE"})", "safe"},
      {"other keys ignored", R"({"x": [1, {"y": 2}], "ai_agent_permission_mode": "safe"})", "safe"},
      {"trailing white space", "{\"ai_agent_permission_mode\": \"safe\"}\n \n", "safe"},
      {"null mode", R"({"version": 1, "ai_agent_permission_mode": null})", std::nullopt},
      {"unknown mode", R"({"version": 1, "ai_agent_permission_mode": "admin"})", std::nullopt},
      {"negative version", R"({"version": -1, "ai_agent_permission_mode": "safe"})", std::nullopt},
      {"version above 32 bits", R"({"version": 4294967296, "ai_agent_permission_mode": "safe"})", std::nullopt},
      {"version as text", R"({"version": "1", "ai_agent_permission_mode": "safe"})", std::nullopt},
      {"mode as a number", R"({"ai_agent_permission_mode": 3})", std::nullopt},
      {"duplicate key", R"({"ai_agent_permission_mode": "safe", "ai_agent_permission_mode": "safe"})", std::nullopt},
      {"trailing garbage", R"({"ai_agent_permission_mode": "safe"} x)", std::nullopt},
      {"not JSON", "safe", std::nullopt},
      {"not UTF-8", "{\"ai_agent_permission_mode\": \"safe\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder vault{"brelto-ai"};
    // A nullopt text writes no file, which covers the missing-file case.
    if (c.text) write_text_file(vault / ".brelto" / "ai.json", *c.text);
    EXPECT_EQ(read_vault_ai_config(vault.path()), c.mode);
  }
}

// The writer stores and returns the normalised mode. The file has a two-space indent, version 1
// and no trailing newline, and the folder then holds only `ai.json`.
TEST(VaultAiConfigWrite, StoresTheNormalisedModeInItsExactForm) {
  TempFolder vault{"brelto-ai"};
  auto stored = write_vault_ai_config(vault.path(), std::string("  SAFE\t"));
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, "safe");
  EXPECT_EQ(read_text_file(vault / ".brelto" / "ai.json"),
            "{\n  \"version\": 1,\n  \"ai_agent_permission_mode\": \"safe\"\n}");
  EXPECT_EQ(names_in(vault / ".brelto"), std::vector<std::string>{"ai.json"});  // no temp file left

  // A second write replaces the first, and the reader returns the newly normalised mode.
  ASSERT_EQ(write_vault_ai_config(vault.path(), std::string("Power_User")).value(), "power_user");
  EXPECT_EQ(read_vault_ai_config(vault.path()), "power_user");
}

TEST(VaultAiConfigWrite, UnsupportedModesTouchNothing) {
  TempFolder vault{"brelto-ai"};
  const std::string before = R"({"ai_agent_permission_mode": "safe"})";
  write_text_file(vault / ".brelto" / "ai.json", before);
  // Empty and blank modes are refused like unknown ones. The error quotes the mode exactly as
  // passed, and the existing file is left as it was.
  for (const std::string mode : {"admin", "", " "}) {
    auto refused = write_vault_ai_config(vault.path(), mode);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Unsupported permission mode: " + mode);
  }
  EXPECT_EQ(read_text_file(vault / ".brelto" / "ai.json"), before);
}

// Passing nullopt removes the file and returns nullopt. A second removal also succeeds, and the
// `.brelto` folder stays.
TEST(VaultAiConfigWrite, NoneRemovesTheFileAndKeepsTheFolder) {
  TempFolder vault{"brelto-ai"};
  ASSERT_TRUE(write_vault_ai_config(vault.path(), std::string("safe")));
  for (int round = 0; round < 2; ++round) {
    auto removed = write_vault_ai_config(vault.path(), std::nullopt);
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(*removed, std::nullopt);
  }
  EXPECT_TRUE(fs::is_directory(vault / ".brelto"));
  EXPECT_FALSE(fs::exists(vault / ".brelto" / "ai.json"));

  // Without a `.brelto` folder at all: nothing to remove, no folder made.
  TempFolder bare{"brelto-ai"};
  // Removing from a vault with no `.brelto` folder succeeds and creates nothing.
  EXPECT_EQ(write_vault_ai_config(bare.path(), std::nullopt).value(), std::nullopt);
  EXPECT_FALSE(fs::exists(bare / ".brelto"));

  // A folder where the file should be cannot be removed as a file.
  fs::create_directories(bare / ".brelto" / "ai.json");
  // A directory at the file's path cannot be removed as a file, so the call fails with "Failed to
  // remove <path>: ".
  auto failed = write_vault_ai_config(bare.path(), std::nullopt);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Failed to remove " + (bare / ".brelto" / "ai.json").string() + ": "));
}

// Text that does not parse is kept as `ai.json.bak-<seconds>` before the new file is written. The
// seconds must fall between the clock readings taken before and after the write.
TEST(VaultAiConfigWrite, DamagedTextIsBackedUpUnreadableBytesAreNot) {
  TempFolder vault{"brelto-ai"};
  write_text_file(vault / ".brelto" / "ai.json", "not json {");
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count();
  ASSERT_TRUE(write_vault_ai_config(vault.path(), std::string("safe")));
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
  const auto names = names_in(vault / ".brelto");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0], "ai.json");
  ASSERT_TRUE(names[1].starts_with("ai.json.bak-"));
  const long long seconds = std::stoll(names[1].substr(std::string("ai.json.bak-").size()));
  EXPECT_GE(seconds, before);
  EXPECT_LE(seconds, after);
  EXPECT_EQ(read_text_file(vault / ".brelto" / names[1]), "not json {");
  EXPECT_EQ(read_vault_ai_config(vault.path()), "safe");

  // A valid file is simply replaced, and so are bytes that are not text.
  ASSERT_TRUE(write_vault_ai_config(vault.path(), std::string("power_user")));
  TempFolder binary{"brelto-ai"};
  write_text_file(binary / ".brelto" / "ai.json", "\xff\xfe");
  ASSERT_TRUE(write_vault_ai_config(binary.path(), std::string("safe")));
  EXPECT_EQ(names_in(binary / ".brelto"), std::vector<std::string>{"ai.json"});
  EXPECT_EQ(names_in(vault / ".brelto").size(), 2u);
}

// Missing folders up to `.brelto` are created. A file standing at `.brelto` fails with "Failed to
// create", and a directory at `ai.json` fails with "Failed to replace". In that last case no
// temporary file is left behind.
TEST(VaultAiConfigWrite, FolderCreatedAndItsFailureNamed) {
  TempFolder vault{"brelto-ai"};
  ASSERT_TRUE(write_vault_ai_config(vault / "new" / "vault", std::string("safe")));
  EXPECT_EQ(read_vault_ai_config(vault / "new" / "vault"), "safe");

  write_text_file(vault / "blocked" / ".brelto", "a file");
  auto failed = write_vault_ai_config(vault / "blocked", std::string("safe"));
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("Failed to create " + (vault / "blocked" / ".brelto").string() + ": "))
      << failed.error();

  // A folder standing at the name cannot be replaced, and no temp file stays.
  fs::create_directories(vault / "dir" / ".brelto" / "ai.json" / "inner");
  auto replaced = write_vault_ai_config(vault / "dir", std::string("safe"));
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().starts_with("Failed to replace " + (vault / "dir" / ".brelto" / "ai.json").string() + ": "))
      << replaced.error();
  EXPECT_EQ(names_in(vault / "dir" / ".brelto"), std::vector<std::string>{"ai.json"});
}

// Trimming removes Unicode white space such as U+3000, but case folding covers only A-Z. So "ſafe"
// and a mode with an inner space stay unsupported.
TEST(VaultAiConfig, ModeNormalisation) {
  EXPECT_EQ(parse_agent_permission_mode(std::nullopt), std::nullopt);
  EXPECT_EQ(parse_agent_permission_mode(std::string("\u3000safe\n")), "safe");
  EXPECT_EQ(parse_agent_permission_mode(std::string("POWER_USER")), "power_user");
  EXPECT_EQ(parse_agent_permission_mode(std::string("power user")), std::nullopt);
  EXPECT_EQ(parse_agent_permission_mode(std::string("ſafe")), std::nullopt);  // only A-Z are folded
}

}  // namespace
}  // namespace brelto::vault_lifecycle
