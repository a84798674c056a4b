// The start-up thread seeds the guidance of the profile's `brelto` folder,
// and starts only when that folder is there.

#include "shell/desktop_runtime/startup_tasks.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/desktop_runtime/named_thread.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"

namespace brelto::shell {
namespace {

namespace fs = std::filesystem;
using test_support::read_text_file;
using test_support::TempFolder;
using test_support::write_text_file;

TEST(StartupTasks, SeedsTheProfilesBreltoFolder) {
  TempFolder home{"brelto-home"};
  write_text_file(home / "brelto" / "AGENTS.md", "See config/agents.md\n");
  write_text_file(home / "brelto" / "config" / "agents.md", "# Old rules\n");
  test_support::ScopedLogCapture logs;
  ASSERT_TRUE(start_startup_tasks(home.path()));
  join_named_threads();

  // The legacy text moved to the root, the folder went; the moved text is
  // the user's, so the template does not replace it.
  EXPECT_EQ(read_text_file(home / "brelto" / "AGENTS.md"), "# Old rules\n");
  EXPECT_FALSE(fs::exists(home / "brelto" / "config"));
  EXPECT_EQ(logs.messages("brelto_lib::vault::config_seed"),
            (std::vector<std::string>{"Migrated config/agents.md content to root AGENTS.md",
                                      "Removed legacy config/agents.md", "Removed empty config/ directory"}));

  // A blank guidance file gets the template on the next start.
  write_text_file(home / "brelto" / "AGENTS.md", "\n");
  ASSERT_TRUE(start_startup_tasks(home.path()));
  join_named_threads();
  EXPECT_EQ(read_text_file(home / "brelto" / "AGENTS.md"), vault_lifecycle::agents_md_template());
  EXPECT_EQ(logs.messages("brelto_lib::vault::config_seed").back(), "Seeded vault AI guidance files at vault root");
}

TEST(StartupTasks, NoFolderNoThread) {
  TempFolder home{"brelto-home"};
  EXPECT_FALSE(start_startup_tasks(std::nullopt));
  EXPECT_FALSE(start_startup_tasks(home.path()));
  write_text_file(home / "brelto", "a file");
  EXPECT_FALSE(start_startup_tasks(home.path()));
  EXPECT_FALSE(fs::exists(home / "AGENTS.md"));

  // A link to a folder counts as the folder.
  TempFolder linked{"brelto-home"};
  fs::create_directories(linked / "elsewhere");
  fs::create_directory_symlink(linked / "elsewhere", linked / "brelto");
  ASSERT_TRUE(start_startup_tasks(linked.path()));
  join_named_threads();
  EXPECT_EQ(read_text_file(linked / "elsewhere" / "AGENTS.md"), vault_lifecycle::agents_md_template());
}

}  // namespace
}  // namespace brelto::shell
