// The Getting Started vault through the real executable: the template
// archive downloaded from a loopback server into the app vaults folder
// that setup registered, and the template repository cloned from a local
// bare repository, each answering the new vault's path.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/git_repo.hpp"
#include "support/host_session.hpp"
#include "support/loopback_http_server.hpp"
#include "support/zip_builder.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;
using test_support::read_text_file;
using test_support::Sandbox;

TEST(GettingStartedE2E, ImportsTheTemplateArchiveIntoTheAppVaultsFolder) {
  // The archive holds a file under the single top folder, an empty folder entry under it, and one
  // file at the root outside that folder.
  const std::string archive = test_support::build_zip({{"getting-started-vault-main/Welcome.md", "# Welcome\n", true},
                                                       {"getting-started-vault-main/notes/", ""},
                                                       {".gitattributes", "* text=auto\n"}});
  // The server answers only /t.zip with the archive; any other target gets an empty 404.
  LoopbackHttpServer server([&](LoopbackConnection& c) {
    if (c.request().target == "/t.zip") {
      c.respond(200, {{"Content-Length", std::to_string(archive.size())}}, archive);
    } else {
      c.respond(404, {{"Content-Length", "0"}});
    }
  });
  Sandbox sandbox;
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  HostSession host(sandbox, {{"brelto_getting_started_archive_url", base + "/t.zip"}});

  // This is the vaults folder under the sandbox home that setup registered, following the XDG data
  // layout.
  const fs::path vaults = sandbox.home() / ".local/share/com.brelto.app/vaults";
  const fs::path target = vaults / "Getting Started";
  Json imported = host.call("import_getting_started_archive");
  ASSERT_TRUE(imported.contains("ok")) << imported.dump();
  // The reply is the canonical path of the target folder.
  EXPECT_EQ(imported["ok"], fs::canonical(target).string());
  // The getting-started-vault-main/ prefix is stripped, so Welcome.md lands directly in the
  // target.
  EXPECT_EQ(read_text_file(target / "Welcome.md"), "# Welcome\n");
  EXPECT_TRUE(fs::is_directory(target / "notes"));
  // AGENTS.md is not in the archive, so the import itself must add it.
  EXPECT_TRUE(fs::exists(target / "AGENTS.md"));
  // Nothing else is created beside the new vault.
  EXPECT_EQ(test_support::names_in(vaults), std::vector<std::string>{"Getting Started"});
  // Temporary download folders whose names start with brelto-template- must be gone from the cache
  // after the import.
  for (const auto& name : test_support::names_in(sandbox.home() / ".cache/com.brelto.app")) {
    EXPECT_FALSE(name.starts_with("brelto-template-")) << name;
  }

  // A second import is refused because the Getting Started folder already exists.
  Json again = host.call("import_getting_started_archive");
  EXPECT_EQ(again["error"],
            "brelto:i18n-error:{\"key\":\"mobile.archive.targetExists\",\"values\":{}}")
      << again.dump();
}

TEST(GettingStartedE2E, AFailedDownloadIsReportedForTranslation) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(404, {{"Content-Length", "0"}}); });
  Sandbox sandbox;
  // With the branch set to dev, archive/refs/heads/dev.zip is appended to the URL, which already
  // ends in a slash; the server's 404 becomes the downloadFailed key.
  HostSession host(sandbox, {{"brelto_getting_started_archive_url",
                              "http://127.0.0.1:" + std::to_string(server.port()) + "/gone/"},
                             {"brelto_getting_started_template_branch", "dev"}});
  Json failed = host.call("import_getting_started_archive");
  EXPECT_EQ(failed["error"], "brelto:i18n-error:{\"key\":\"mobile.archive.downloadFailed\",\"values\":{}}")
      << failed.dump();
  // Exactly one request is made, so a failed download is not retried. The importer also sends its
  // own user-agent header.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/gone/archive/refs/heads/dev.zip");
  EXPECT_EQ(server.requests()[0].headers.at("user-agent"), "brelto template importer");
}

TEST(GettingStartedE2E, ClonesTheTemplateRepositoryIntoTheNamedFolder) {
  Sandbox sandbox;
  const fs::path bare = sandbox.root() / "template.git";
  {
    // The author's working copy belongs to this scope; only the bare repository is used after the
    // push.
    test_support::GitRepo author(sandbox.root() / "author");
    author.write("Welcome.md", "# Welcome\n");
    author.write("AGENTS.md", "Do not add `title:` frontmatter.\n");
    author.commit_all("Template");
    test_support::run_git(sandbox.root(), {"init", "-q", "--bare", "-b", "main", bare.string()});
    author.git({"push", "-q", bare.string(), "HEAD:refs/heads/main"});
  }
  HostSession host(sandbox, {{"brelto_getting_started_repo_url", "file://" + bare.string()},
                             {"GIT_CONFIG_NOSYSTEM", "1"}});
  const fs::path target = sandbox.home() / "Vaults" / "Start";
  // The ~ in the target expands against the sandbox home.
  Json created = host.call("create_getting_started_vault", Json{{"targetPath", "~/Vaults/Start"}});
  ASSERT_TRUE(created.contains("ok")) << created.dump();
  EXPECT_EQ(created["ok"], fs::canonical(target).string());
  EXPECT_EQ(read_text_file(target / "Welcome.md"), "# Welcome\n");
  // The template's AGENTS.md is replaced, a new commit is added on top of the template, and the
  // clone keeps no remote, so git remote prints nothing.
  EXPECT_NE(read_text_file(target / "AGENTS.md"), "Do not add `title:` frontmatter.\n");
  EXPECT_EQ(test_support::run_git(target, {"log", "-1", "--format=%s"}).stdout_text,
            "Initialize brelto config files\n");
  EXPECT_EQ(test_support::run_git(target, {"remote"}).stdout_text, "");

  // Creating into the same folder again, which is now not empty, is refused with
  // destinationNotEmpty.
  Json occupied = host.call("create_getting_started_vault", Json{{"targetPath", target.string()}});
  EXPECT_EQ(occupied["error"],
            "brelto:i18n-error:{\"key\":\"vault.clone.error.destinationNotEmpty\",\"values\":{}}")
      << occupied.dump();
}

}  // namespace
}  // namespace brelto::e2e
