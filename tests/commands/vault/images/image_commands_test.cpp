// save_image and copy_image_to_vault through the registry: the vault they
// store in, the reply, the self-write record and the asset scope that
// follow a store, and the refusals that store nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "attachments/attachment_store_testing.hpp"
#include "base/base64.hpp"
#include "commands/command_fixture.hpp"
#include "json/record.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/temp_folder.hpp"
#include "support/vault_marks.hpp"
#include "vault_watcher/self_write_registry.hpp"

namespace brelto::commands::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Json = json::Value;
using test_support::read_text_file;
using test_support::write_text_file;

// 2025-03-01T08:00:00Z
const system_clock::time_point kMarch = sys_days{year{2025} / 3 / 1} + hours{8};
// The stored-name prefix the attachment store is expected to produce at the pinned clock. It is
// the year and month folders of kMarch, then kMarch's milliseconds since the epoch, then an
// underscore; the sanitised file name follows it.
const std::string kMarchName =
    "attachments/2025/03/" + std::to_string(duration_cast<milliseconds>(kMarch.time_since_epoch()).count()) + "_";

// Each test starts with both vaults registered, the local zone set to UTC and the attachment clock
// pinned to kMarch, so every stored name is known in advance. outside_ is never registered, which
// the refusal rows depend on.
class ImageCommandsTest : public CommandTest {
 protected:
  void SetUp() override { register_both(); }

  // A successful store answers the vault-relative path of the new file as a compact JSON string,
  // so the expected reply is encoded the same way.
  static Result<std::string> reply(const std::string& relative) { return json::write_compact(Json(relative)); }
  static Result<std::string> error(std::string text) { return fail(std::move(text)); }

  // After a store: the new file is the app's own write and the vault is in
  // the asset scope.
  void expect_announced(const fs::path& vault, const std::string& relative) {
    // The store must record its own write so the vault watcher can tell it apart from a change
    // made outside the app.
    EXPECT_TRUE(vault_watcher::is_self_write(vault / relative)) << relative;
    // The new file must be reachable through the asset scope, and that needs at least one allowed
    // root to have been added.
    EXPECT_TRUE(app_.asset_scope().allows(vault / relative)) << relative;
    EXPECT_FALSE(app_.state<asset_scope::AllowedAssetScopeRoots>().lock()->roots.empty());
  }

  // Used after refusals: no attachments folder in any of the three folders and an untouched asset
  // scope show that each refusal stopped before any write or scope change.
  void expect_nothing_stored() {
    EXPECT_FALSE(fs::exists(active_ / "attachments"));
    EXPECT_FALSE(fs::exists(other_ / "attachments"));
    EXPECT_FALSE(fs::exists(outside_ / "attachments"));
    EXPECT_TRUE(app_.asset_scope().allowed().empty());
  }

  // UTC0 makes the year/month folders match kMarch's UTC date on any machine. The clock returns
  // kMarch on every call, which is what makes two stores land in the same millisecond.
  test_support::ScopedTimeZone utc_{"UTC0"};
  attachments::testing::ScopedAttachmentClock clock_{[] { return kMarch; }};
};

TEST_F(ImageCommandsTest, SaveImageStoresTheDecodedBytesInTheVault) {
  // Built with an explicit length so the embedded NUL and the byte after it are kept; construction
  // from a plain C string would stop at the NUL.
  const std::string png("\x89PNG\r\n\x1a\n\0\x01", 10);
  // The space and the slash in the filename each become an underscore in the stored name, so the
  // slash creates no subfolder.
  const Json args = {{"vaultPath", active_.string()}, {"filename", "Pasted image/1.png"}, {"data", base64_encode(png)}};
  ASSERT_EQ(run("save_image", args), reply(kMarchName + "Pasted_image_1.png"));
  EXPECT_EQ(read_text_file(active_ / (kMarchName + "Pasted_image_1.png")), png);
  expect_announced(active_, kMarchName + "Pasted_image_1.png");
  // No note changed: nothing for the caches.
  EXPECT_EQ(test_support::take_vault_marks(active_), test_support::VaultMarks{});

  // Another registered vault is named: the image goes there; a second
  // store in the same millisecond gets a name of its own.
  ASSERT_EQ(run("save_image", {{"vaultPath", other_.string()}, {"filename", "a.png"}, {"data", ""}}),
            reply(kMarchName + "a.png"));
  // The clock has not moved, so this name would equal the previous one. The expected reply carries
  // the millisecond number plus one, so the store picks a fresh name instead of overwriting. The
  // first store's empty data gave an empty file.
  ASSERT_EQ(run("save_image", {{"vaultPath", other_.string()}, {"filename", "a.png"}, {"data", "eA=="}}),
            reply("attachments/2025/03/" +
                  std::to_string(duration_cast<milliseconds>(kMarch.time_since_epoch()).count() + 1) + "_a.png"));
  EXPECT_EQ(read_text_file(other_ / (kMarchName + "a.png")), "");
  expect_announced(other_, kMarchName + "a.png");
}

// Every row is a single call checked against its exact message; the final check shows that none of
// them stored anything.
TEST_F(ImageCommandsTest, SaveImageRefusalsStoreNothing) {
  const std::string a = active_.string();
  const std::string data = base64_encode("bytes");
  struct Case {
    Json args;
    std::string error;
  };
  // Rows in order: an unregistered folder; a vault folder that does not exist; a data-URL prefix,
  // which is not stripped before decoding; base64 with its last character dropped; a missing key
  // and a wrong type, both rejected while the arguments are read.
  const std::vector<Case> cases = {
      {{{"vaultPath", outside_.string()}, {"filename", "x.png"}, {"data", data}},
       "Vault path must match the active vault"},
      {{{"vaultPath", (tmp_ / "gone").string()}, {"filename", "x.png"}, {"data", data}},
       "Active vault is not available"},
      {{{"vaultPath", a}, {"filename", "x.png"}, {"data", "data:image/png;base64," + data}},
       "Invalid base64 data: Invalid symbol 58, offset 4."},
      {{{"vaultPath", a}, {"filename", "x.png"}, {"data", data.substr(0, data.size() - 1)}},
       "Invalid base64 data: Invalid padding"},
      {{{"vaultPath", a}, {"filename", "x.png"}},
       "invalid args `data` for command `save_image`: command save_image missing required key data"},
      {{{"vaultPath", a}, {"filename", 5}, {"data", data}},
       "invalid args `filename` for command `save_image`: invalid type: integer `5`, expected a string"},
  };
  // The structured binding unpacks each Case into its args and its expected error text.
  for (const auto& [args, text] : cases) EXPECT_EQ(run("save_image", args), error(text)) << args.dump();
  expect_nothing_stored();
}

// The source lies outside every vault and is copied, not moved. The space and the parentheses
// become underscores and the upper-case extension is kept.
TEST_F(ImageCommandsTest, CopyImageCopiesAFileFromAnywhere) {
  const fs::path source = outside_ / "Holiday (2).JPG";
  write_text_file(source, "jpeg bytes");
  ASSERT_EQ(run("copy_image_to_vault", {{"vaultPath", active_.string()}, {"sourcePath", source.string()}}),
            reply(kMarchName + "Holiday__2_.JPG"));
  EXPECT_EQ(read_text_file(active_ / (kMarchName + "Holiday__2_.JPG")), "jpeg bytes");
  EXPECT_EQ(read_text_file(source), "jpeg bytes");
  expect_announced(active_, kMarchName + "Holiday__2_.JPG");
}

TEST_F(ImageCommandsTest, CopyImageRefusalsStoreNothing) {
  const std::string a = active_.string();
  write_text_file(outside_ / "x.tif", "tiff");
  write_text_file(outside_ / "x.png", "png");
  const std::string tif = (outside_ / "x.tif").string();
  const std::string missing = (outside_ / "missing.png").string();
  const std::string png = (outside_ / "x.png").string();
  struct Case {
    Json args;
    std::string error;
  };
  // Checks cover the extension (.tif is refused although the file exists), existence, home
  // expansion, the vault, an embedded NUL and argument reading. Each row runs alone, so the first
  // failing check decides its message.
  const std::vector<Case> cases = {
      {{{"vaultPath", a}, {"sourcePath", tif}}, "Not a supported image format: " + tif},
      {{{"vaultPath", a}, {"sourcePath", missing}}, "Source file does not exist: " + missing},
      // Used as sent: no "~", no vault-relative reading.
      {{{"vaultPath", a}, {"sourcePath", "~/x.png"}}, "Source file does not exist: ~/x.png"},
      {{{"vaultPath", outside_.string()}, {"sourcePath", png}}, "Vault path must match the active vault"},
      // Cut at the NUL, the path would name x.png.
      {{{"vaultPath", a}, {"sourcePath", png + std::string(1, '\0') + "zzz"}}, "Path must not contain a NUL character"},
      {{{"vaultPath", a}}, "invalid args `sourcePath` for command `copy_image_to_vault`: command copy_image_to_vault "
                           "missing required key sourcePath"},
  };
  // After all rows the attachments folders are still absent and the asset scope is still empty.
  for (const auto& [args, text] : cases) EXPECT_EQ(run("copy_image_to_vault", args), error(text)) << args.dump();
  expect_nothing_stored();
}

}  // namespace
}  // namespace brelto::commands::testing
