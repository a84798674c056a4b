// Which files belong to a vault, asked through the real executable: the
// listings, the note cache and the search answer for exactly the notes the
// note commands open. Links that lead out of the vault, names that differ
// only in letter case, and names that are not UTF-8.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::register_vault;
using test_support::write_text_file;

// Each test builds its own HostSession from env, which points the host's cache folder inside the
// sandbox.
class VaultMembershipE2E : public ::testing::Test {
 protected:
  // The relative paths of a reply's entries, sorted.
  std::vector<std::string> relative_paths(const Json& reply, const char* field = "path") const {
    // EXPECT rather than ASSERT because the helper returns a value; a reply without "ok" records a
    // failure and yields an empty list.
    EXPECT_TRUE(reply.contains("ok")) << reply.dump();
    std::vector<std::string> paths;
    if (!reply.contains("ok")) return paths;
    // Search replies wrap their hits in an object under "results"; listing replies are the array
    // itself.
    const Json& items = reply["ok"].is_object() ? reply["ok"]["results"] : reply["ok"];
    for (const Json& item : items) {
      // lexically_relative works on the text only, so linked names such as alias.md stay as listed
      // instead of being resolved to their targets; sorting makes the comparison independent of
      // reply order.
      paths.push_back(fs::path(item[field].get<std::string>()).lexically_relative(vault).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
  }

  Json search(HostSession& host, const std::string& query) {
    return host.call("search_vault", Json{{"vaultPath", vault.string()}, {"query", query}, {"limit", 20}});
  }

  Sandbox sandbox;
  // Declared after sandbox, so sandbox.root() is ready when this initializer runs.
  fs::path vault = sandbox.root() / "vault";
  std::vector<std::pair<std::string, std::string>> env{{"brelto_cache_dir", (sandbox.root() / "cache").string()}};
};

TEST_F(VaultMembershipE2E, WhatLinksLeadOutOfTheVaultToIsNeitherListedNorSearched) {
  write_text_file(vault / "notes" / "inside.md", "# Inside\n\nquuxinside text\n");
  // The targets outside: a note, a folder holding a note and a PDF, and a sibling folder.
  write_text_file(sandbox.root() / "outside-secret.md", "# Outside secret\n\nquuxsecret text\n");
  write_text_file(sandbox.root() / "outside" / "deep.md", "# Deep secret\n\nquuxsecret deeper\n");
  write_text_file(sandbox.root() / "outside" / "report.pdf", "%PDF-1.4\n");
  // "vault-old" begins with the vault's own name: for example ".../vault-old/old.md" starts with
  // the text ".../vault", so a containment check by string prefix alone would accept it.
  write_text_file(sandbox.root() / "vault-old" / "old.md", "# Old secret\n\nquuxsecret old\n");
  // Relative link targets resolve against the link's folder, so "../" reaches the sandbox root,
  // outside the vault.
  fs::create_symlink("../outside-secret.md", vault / "leak.md");
  fs::create_directory_symlink("../outside", vault / "linked");
  fs::create_directory_symlink("../vault-old", vault / "sibling");
  fs::create_symlink("../outside/report.pdf", vault / "report.pdf");
  // Links that stay inside work as before.
  fs::create_symlink("notes/inside.md", vault / "alias.md");
  fs::create_directory_symlink("notes", vault / "mirror");

  HostSession host(sandbox, env);
  register_vault(host, vault);
  // alias.md and mirror/inside.md are listed under their own names although both lead to
  // notes/inside.md.
  const std::vector<std::string> notes{"alias.md", "mirror/inside.md", "notes/inside.md"};
  EXPECT_EQ(relative_paths(host.call("reload_vault", Json{{"path", vault.string()}})), notes);
  EXPECT_EQ(relative_paths(host.call("list_vault", Json{{"path", vault.string()}})), notes);
  EXPECT_EQ(relative_paths(host.call("list_vault_tree", Json{{"path", vault.string()}})), notes);
  // Every non-note kind is switched on, so the linked PDF outside would show here if links out
  // were followed.
  const Json every_kind = {{"pdf", true}, {"image", true}, {"other", true}};
  EXPECT_EQ(relative_paths(host.call("list_vault_files", Json{{"path", vault.string()}, {"visibility", every_kind}})),
            std::vector<std::string>{});
  // Folder paths in this reply are vault-relative; mirror is listed, while linked and sibling,
  // which lead out, are not.
  Json folders = host.call("list_vault_folders", Json{{"path", vault.string()}});
  EXPECT_EQ(folders["ok"], Json::parse(R"([
    {"name":"mirror","path":"mirror","children":[]},
    {"name":"notes","path":"notes","children":[]}
  ])")) << folders.dump();

  // No text from outside the vault is reachable through search.
  EXPECT_EQ(relative_paths(search(host, "quuxsecret")), std::vector<std::string>{});
  // The search walks no linked folder, inside the vault or not.
  EXPECT_EQ(relative_paths(search(host, "quuxinside")), (std::vector<std::string>{"alias.md", "notes/inside.md"}));

  // The two sides agree: what is not listed is refused, what is listed opens.
  for (const char* refused : {"leak.md", "linked/deep.md", "sibling/old.md"}) {
    // read_note_for_open takes vault-relative paths, resolved against the vault that
    // register_vault made active.
    EXPECT_EQ(host.call("read_note_for_open", Json{{"path", refused}})["error"],
              "Path must stay inside the active vault")
        << refused;
  }
  for (const std::string& listed : notes) {
    Json opened = host.call("read_note_for_open", Json{{"path", listed}});
    ASSERT_TRUE(opened.contains("ok")) << listed << ": " << opened.dump();
    // Every listed name, link or not, opens the same text.
    EXPECT_EQ(opened["ok"]["content"], "# Inside\n\nquuxinside text\n");
  }
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(VaultMembershipE2E, NamesThatDifferOnlyInLetterCaseAreTwoNotes) {
  write_text_file(vault / "Case.md", "# Upper\n\nquuxcase upper\n");
  write_text_file(vault / "case.md", "# Lower\n\nquuxcase lower\n");
  write_text_file(vault / "Sub" / "n.md", "# Sub upper\n");
  write_text_file(vault / "sub" / "n.md", "# Sub lower\n");

  HostSession host(sandbox, env);
  register_vault(host, vault);
  // Sorted by byte value, so upper-case names come before lower-case ones.
  const std::vector<std::string> notes{"Case.md", "Sub/n.md", "case.md", "sub/n.md"};
  EXPECT_EQ(relative_paths(host.call("list_vault", Json{{"path", vault.string()}})), notes);
  // The second listing is marked warm and answers from the note cache.
  EXPECT_EQ(relative_paths(host.call("list_vault", Json{{"path", vault.string()}})), notes);  // warm
  EXPECT_EQ(relative_paths(host.call("reload_vault", Json{{"path", vault.string()}})), notes);
  // Only the two top-level notes contain the search word; the Sub notes do not.
  EXPECT_EQ(relative_paths(search(host, "quuxcase")), (std::vector<std::string>{"Case.md", "case.md"}));

  // An edit of one is seen, and the other keeps its own text.
  Json saved = host.call("save_note_content", Json{{"path", (vault / "case.md").string()},
                                                   {"content", "# Lower edited\n\nquuxcase lower\n"}});
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  Json listed = host.call("list_vault", Json{{"path", vault.string()}});
  std::set<std::string> titles;
  // Titles are compared as a set: the edit changes only the title of case.md, and Case.md keeps
  // "Upper".
  for (const Json& entry : listed["ok"]) titles.insert(entry["title"].get<std::string>());
  EXPECT_EQ(titles, (std::set<std::string>{"Lower edited", "Sub lower", "Sub upper", "Upper"})) << listed.dump();
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);
}

TEST_F(VaultMembershipE2E, NamesThatAreNotUtf8AreLeftOutWithOneWarningPerScan) {
  write_text_file(vault / "good.md", "# Good\n\nquuxname good\n");
  // The byte 0xFF cannot occur in UTF-8, so this file name is not valid UTF-8.
  write_text_file(vault / "caf\xFF.md", "# Bad name\n\nquuxname bad\n");
  // A folder with a bad name: the note inside it is left out with the folder, and the warning
  // names the folder, not the note.
  write_text_file(vault / "bad\xFE" / "inner.md", "# Inner\n\nquuxname inner\n");
  // Counts regular files on disk through std::filesystem, which handles raw byte names.
  const auto files_below = [&] {
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(vault); it != fs::recursive_directory_iterator(); ++it) {
      count += it->is_regular_file() ? 1 : 0;
    }
    return count;
  };
  // Counted before the host starts, to compare after the saves.
  const std::size_t files_before = files_below();

  HostSession host(sandbox, env);
  register_vault(host, vault);
  // Four scans: a full and a warm listing, a reload and a search.
  EXPECT_EQ(relative_paths(host.call("list_vault", Json{{"path", vault.string()}})),
            std::vector<std::string>{"good.md"});
  EXPECT_EQ(relative_paths(host.call("list_vault", Json{{"path", vault.string()}})),
            std::vector<std::string>{"good.md"});
  Json reloaded = host.call("reload_vault", Json{{"path", vault.string()}});
  EXPECT_EQ(relative_paths(reloaded), std::vector<std::string>{"good.md"});
  // The search counts as the fourth scan, one warning each.
  EXPECT_EQ(relative_paths(search(host, "quuxname")), std::vector<std::string>{"good.md"});

  // Every listed path opens the file it names, and saving it writes no second file.
  for (const Json& entry : reloaded["ok"]) {
    const std::string path = entry["path"];
    Json opened = host.call("read_note_for_open", Json{{"path", path}});
    ASSERT_TRUE(opened.contains("ok")) << path << ": " << opened.dump();
    Json saved = host.call("save_note_content", Json{{"path", path}, {"content", "# Good\n\nquuxname saved\n"}});
    ASSERT_TRUE(saved.contains("ok")) << path << ": " << saved.dump();
  }
  EXPECT_EQ(files_below(), files_before);
  host.send(Json{{"quit", true}});
  EXPECT_EQ(host.wait_exit(), 0);

  // Read after the process has exited.
  const std::string log = read_text_file(sandbox.log_dir() / "brelto.log");
  const auto count = [&](const std::string& needle) {
    std::size_t found = 0;
    // Counts every occurrence, resuming one byte past each match.
    for (auto at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++found;
    return found;
  };
  // "][" ends the bracketed fields that precede the level in each log line, so the match is
  // anchored to the start of the message.
  const std::string skipped = "][WARN][brelto_lib::vault] Skipping entry whose name is not valid UTF-8: ";
  // The log writes the bad byte as the escaped text "\xFF"; 4 means one warning per scan, not one
  // per entry seen.
  EXPECT_EQ(count(skipped + vault.string() + "/caf\\xFF.md\n"), 4u) << log;
  EXPECT_EQ(count(skipped + vault.string() + "/bad\\xFE\n"), 4u) << log;
  // EF BF BD is the UTF-8 form of the Unicode replacement character, which a lossy conversion
  // would leave behind.
  EXPECT_EQ(log.find("\xEF\xBF\xBD"), std::string::npos) << "no lossy name anywhere";
}

}  // namespace
}  // namespace brelto::e2e
