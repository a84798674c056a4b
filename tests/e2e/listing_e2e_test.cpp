// The vault listings through the real executable: a registered, active
// vault with notes, folders, a PDF and an image.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::register_vault;
using test_support::write_text_file;

class ListingE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text_file(vault / "Welcome.md", "---\ntags: [intro]\n---\n# Welcome\n\nHello.\n");
    write_text_file(vault / "Projects" / "Plan.md", "# Plan\n");
    write_text_file(vault / "Projects" / "2024" / "Review.md", "# Review\n");
    write_text_file(vault / "Archive" / "old.md", "# Old\n");
    write_text_file(vault / "Projects" / "manual.pdf", "%PDF-1.4\n");
    // The mark bytes only need to be there for the file to count as an image.
    write_text_file(vault / "images" / "cover.png", "\x89PNG\r\n");
    // Files under .brelto are left out of every listing: hidden.pdf is not among the files, and
    // .brelto is not among the folders.
    write_text_file(vault / ".brelto" / "hidden.pdf", "%PDF-1.4\n");
  }

  // Gives each entry's path relative to the vault, in the order of the reply, so that callers can
  // check the ordering.
  std::vector<std::string> paths_of(const Json& entries) const {
    std::vector<std::string> paths;
    for (const Json& entry : entries) {
      paths.push_back(fs::path(entry["path"].get<std::string>()).lexically_relative(vault).string());
    }
    return paths;
  }

  Sandbox sandbox;
  fs::path vault = sandbox.root() / "vault";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", (sandbox.root() / "cache").string()}};
};

TEST_F(ListingE2E, NotesFilesFoldersAndSnapshot) {
  HostSession host(sandbox, env);
  register_vault(host, vault);

  // No listing has run yet, so no snapshot exists and ok is null rather than an error.
  Json snapshot = host.call("read_vault_snapshot", Json{{"path", vault.string()}});
  ASSERT_TRUE(snapshot.contains("ok")) << snapshot.dump();
  EXPECT_EQ(snapshot["ok"], nullptr);

  Json notes = host.call("list_vault", Json{{"path", vault.string()}});
  ASSERT_TRUE(notes.contains("ok")) << notes.dump();
  auto note_paths = paths_of(notes["ok"]);
  // The entries are sorted here because list_vault's own order is not what is being tested.
  std::sort(note_paths.begin(), note_paths.end());
  EXPECT_EQ(note_paths,
            (std::vector<std::string>{"Archive/old.md", "Projects/2024/Review.md", "Projects/Plan.md", "Welcome.md"}));

  // After list_vault the snapshot holds the same entries, and list_vault_tree answers with them
  // too.
  snapshot = host.call("read_vault_snapshot", Json{{"path", vault.string()}});
  ASSERT_TRUE(snapshot.contains("ok")) << snapshot.dump();
  EXPECT_EQ(snapshot["ok"], notes["ok"]);
  EXPECT_EQ(host.call("list_vault_tree", Json{{"path", vault.string()}})["ok"], notes["ok"]);

  const Json every_kind = {{"pdf", true}, {"image", true}, {"other", true}};
  Json files = host.call("list_vault_files", Json{{"path", vault.string()}, {"visibility", every_kind}});
  ASSERT_TRUE(files.contains("ok")) << files.dump();
  // images comes before Projects even though 'P' sorts before 'i' in ASCII, so files are ordered
  // without regard to case; png is listed as image and pdf as pdf.
  EXPECT_EQ(paths_of(files["ok"]), (std::vector<std::string>{"images/cover.png", "Projects/manual.pdf"}));
  EXPECT_EQ(files["ok"][0]["fileKind"], "image");
  EXPECT_EQ(files["ok"][1]["fileKind"], "pdf");

  // visibility is also accepted as three booleans read in pdf, image, other order: true, false,
  // false keeps only the PDF.
  Json only_pdf = host.call("list_vault_files", Json{{"path", vault.string()}, {"visibility", {true, false, false}}});
  EXPECT_EQ(paths_of(only_pdf["ok"]), (std::vector<std::string>{"Projects/manual.pdf"})) << only_pdf.dump();
  // Without any visibility, no files are listed at all.
  EXPECT_EQ(host.call("list_vault_files", Json{{"path", vault.string()}})["ok"], Json::array());

  // The folder tree leaves out .brelto, nests 2024 under Projects and orders sibling folders
  // without regard to case, as the files are.
  Json folders = host.call("list_vault_folders", Json{{"path", vault.string()}});
  ASSERT_TRUE(folders.contains("ok")) << folders.dump();
  EXPECT_EQ(folders["ok"], Json::parse(R"([
    {"name":"Archive","path":"Archive","children":[]},
    {"name":"images","path":"images","children":[]},
    {"name":"Projects","path":"Projects","children":[{"name":"2024","path":"Projects/2024","children":[]}]}
  ])")) << folders.dump();
}

TEST_F(ListingE2E, ErrorsReachThePageAsTheyAre) {
  HostSession host(sandbox, env);
  register_vault(host, vault);
  const std::string missing = (sandbox.root() / "nowhere").string();

  EXPECT_EQ(host.call("list_vault", Json{{"path", missing}})["error"],
            "Vault path does not exist or is not a directory: " + missing);
  EXPECT_EQ(host.call("list_vault_tree", Json{{"path", missing}})["error"],
            "Vault path does not exist or is not a directory: " + missing);
  EXPECT_EQ(host.call("list_vault_files", Json{{"path", missing}})["error"],
            "Vault path does not exist or is not a directory: " + missing);
  // list_vault_folders reports a missing path with its own, shorter text.
  EXPECT_EQ(host.call("list_vault_folders", Json{{"path", missing}})["error"], "Not a directory: " + missing);
  // Like the first read in the listing test, the snapshot of a missing vault is null rather than
  // an error.
  Json snapshot = host.call("read_vault_snapshot", Json{{"path", missing}});
  ASSERT_TRUE(snapshot.contains("ok")) << snapshot.dump();
  EXPECT_EQ(snapshot["ok"], nullptr);

  EXPECT_EQ(host.call("list_vault", Json::object())["error"],
            "invalid args `path` for command `list_vault`: command list_vault missing required key path");
  // A visibility object that lacks a field is refused, and the error names image, the first field
  // missing after pdf.
  EXPECT_EQ(host.call("list_vault_files", Json{{"path", vault.string()}, {"visibility", {{"pdf", true}}}})["error"],
            "invalid args `visibility` for command `list_vault_files`: missing field `image`");
}

}  // namespace
}  // namespace brelto::e2e
