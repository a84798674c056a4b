// The registry document's reading and checks, the staged archive's names,
// the discard containment, and fetching and staging over HTTPS from a
// loopback server trusted through a test CA.

#include "plugins/registry/plugin_registry.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/digest.hpp"
#include "json/record.hpp"
#include "support/temp_folder.hpp"
#include "support/tls_loopback_server.hpp"

namespace brelto::plugins {
namespace {

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::TlsLoopbackServer;

// Builds one entry with id, name, version, minAppVersion and downloadUrl. The extra text is
// spliced in before the closing brace, so it must begin with a comma.
std::string entry_json(const std::string& id, const std::string& extra = {}) {
  return R"({"id":")" + id + R"(","name":"N","version":"1.0","minAppVersion":"0.1","downloadUrl":"https://x.test/a.zip")" +
         extra + "}";
}
// Uppercases ASCII letters; the cast to unsigned char keeps toupper defined for bytes above 127.
std::string ascii_uppercase_for_test(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Wraps comma-joined entries in a schema 1 document.
std::string document_of(const std::string& entries) { return R"({"version":1,"plugins":[)" + entries + "]}"; }

// One row: the input text, the expected error code, and the text the error message must start
// with.
struct DocumentCase {
  std::string text;
  std::string code;
  std::string message_start;  // empty: the document passes
};

// The schema 2 document whose entry lacks a name fails as invalid-document, not
// unsupported-version. So the whole document is read before its version is compared.
TEST(RegistryDocumentTest, ChecksInOrderAndRefusesWholeDocuments) {
  // Exactly 64 characters, which passes as a permission id; the row with one more p is refused.
  const std::string p64(64, 'p');
  const std::vector<DocumentCase> cases = {
      {"", "invalid-document", "EOF while parsing a value"},
      {R"({"version":"1","plugins":[]})", "invalid-document", "invalid type: string \"1\", expected u32"},
      {R"({"version":1,"plugins":[]} x)", "invalid-document", "trailing characters"},
      {R"({"version":1,"version":1,"plugins":[]})", "invalid-document", "duplicate field `version`"},
      {R"({"version":-1,"plugins":[]})", "invalid-document", "invalid value"},
      {R"({"version":2,"plugins":[{"id":" "}]})", "invalid-document", "missing field `name`"},
      {R"({"version":2,"plugins":[]})", "unsupported-version", "the registry is schema 2 and this build understands 1"},
      {document_of(R"({"id":"a","name":"N"})"), "invalid-document", "missing field `version`"},
      {document_of(R"({"id":"a","name":"N","name":"M","version":"1","minAppVersion":"1","downloadUrl":"https://x"})"),
       "invalid-document", "duplicate field `name`"},
      {document_of(entry_json("a", R"(,"permissions":null)")), "invalid-document", "invalid type: unit value, expected a sequence"},
      {document_of(R"({"id":null,"name":"N","version":"1","minAppVersion":"1","downloadUrl":"https://x"})"),
       "invalid-document", "invalid type: unit value, expected a string"},
      {document_of(R"(["a","N"])"), "invalid-document", "invalid length 2, expected struct RegistryEntry with 11 elements"},
      {document_of(entry_json("   ")), "invalid-entry", "an entry has no id"},
      {document_of(entry_json("\u3000")), "invalid-entry", "an entry has no id"},
      {document_of(entry_json("a") + "," + entry_json("a")), "duplicate-id", "\"a\" appears twice"},
      {document_of(R"({"id":"h","name":"N","version":"1","minAppVersion":"1","downloadUrl":"http://x/a.zip"})"),
       "insecure-download", "\"http://x/a.zip\" is not an https URL"},
      {document_of(R"({"id":"h","name":"N","version":"1","minAppVersion":"1","downloadUrl":"HTTPS://x/a.zip"})"),
       "insecure-download", "\"HTTPS://x/a.zip\" is not an https URL"},
      {document_of(entry_json("e", R"(,"permissions":[""])")), "invalid-entry",
       "\"e\" lists a permission that is not an id"},
      {document_of(entry_json("e", R"(,"permissions":[")" + p64 + R"(p"])")), "invalid-entry",
       "\"e\" lists a permission that is not an id"},
      // The first failing entry decides; later ones are not looked at.
      {document_of(entry_json(" ") + "," + entry_json("a") + "," + entry_json("a")), "invalid-entry", "an entry has no id"},
      {document_of(entry_json("a") + "," + entry_json("a ") + "," + entry_json("Tool") + "," + entry_json("tool") + "," +
                   entry_json("e", R"(,"permissions":[")" + p64 + R"("],"tags":["x"])")),
       "", ""},
      {R"([1,[]])", "", ""},
  };
  for (const auto& c : cases) {
    // Traces show at most the first 200 characters of each input.
    SCOPED_TRACE(c.text.substr(0, 200));
    auto read = validate_registry_document(c.text);
    // An empty code marks a row that must pass.
    if (c.code.empty()) {
      EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().text());
      continue;
    }
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().code, c.code);
    // rfind at position 0 checks that the message starts with the expected text.
    EXPECT_EQ(read.error().message.rfind(c.message_start, 0), 0u) << read.error().message;
    // Parse failures of non-empty text must also report a location; the empty input is left out of
    // this check.
    if (c.code == "invalid-document" && !c.text.empty()) {
      EXPECT_NE(read.error().message.find(" at line "), std::string::npos);
    }
  }
}

TEST(RegistryDocumentTest, KeepsDocumentOrderTrimsPermissionsAndNotesAndWritesEveryKey) {
  std::string permissions;
  // Forty permissions p0 to p39 go in; 32 are kept, so the last one kept is p31.
  for (int i = 0; i < 40; ++i) permissions += (i ? ",\"p" : "\"p") + std::to_string(i) + "\"";
  std::string notes;
  for (int i = 0; i < 5000; ++i) notes += "\xc3\xa9";  // é, two bytes each
  // The second entry is in array form and holds only the five required values.
  const std::string text = document_of(entry_json("z", R"(,"permissions":[)" + permissions + R"(],"releaseNotes":")" +
                                                           notes + R"(","author":null)") +
                                       "," + R"(["b","B","2","0.1","https://x.test/b.zip"])");
  auto read = validate_registry_document(text);
  ASSERT_TRUE(read.has_value()) << read.error().text();
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].id, "z");
  EXPECT_EQ((*read)[0].permissions.size(), 32u);
  EXPECT_EQ((*read)[0].permissions.back(), "p31");
  // 5000 two-byte characters are 10000 bytes, and they come back trimmed to 8000 bytes.
  EXPECT_EQ((*read)[0].release_notes->size(), 8000u);
  // Writing emits every optional key, as null or as an empty list, in a fixed order, even though
  // the input left them out.
  EXPECT_EQ(json::write_compact((*read)[1]),
            R"({"id":"b","name":"B","version":"2","minAppVersion":"0.1","downloadUrl":"https://x.test/b.zip",)"
            R"("author":null,"description":null,"homepage":null,"icon":null,"permissions":[],"releaseNotes":null})");
}

TEST(RegistryDocumentTest, StagedArchiveNamesMapEveryOtherCharacterToOneHyphen) {
  // Dots and letter case are kept; the underscore, the space and the plus sign each become a
  // hyphen.
  EXPECT_EQ(staged_archive_name("acme.tools", "1.2.0"), "acme.tools-1.2.0.zip");
  EXPECT_EQ(staged_archive_name("my_plugin", "2.0 beta"), "my-plugin-2.0-beta.zip");
  EXPECT_EQ(staged_archive_name("Ab_c", "1.0.0+build.5"), "Ab-c-1.0.0-build.5.zip");
  // The two-byte character becomes one hyphen and each slash another, while the dots stay.
  EXPECT_EQ(staged_archive_name("caf\xc3\xa9/../x", "1"), "caf--..-x-1.zip");
  // The file staging writes keeps the readable name and tells apart the
  // entries whose readable names coincide.
  const std::string one = staged_archive_file_name("a_b", "1");
  EXPECT_EQ(one.rfind("a-b-1-", 0), 0u);
  EXPECT_TRUE(one.ends_with(".zip"));
  // a_b and a-b both read a-b-1.
  EXPECT_NE(one, staged_archive_file_name("a-b", "1"));
  // a with version 1-0 and a-1 with version 0 both read a-1-0, yet their files differ.
  EXPECT_NE(staged_archive_file_name("a-1", "0"), staged_archive_file_name("a", "1-0"));
  // The same id and version give the same file name again.
  EXPECT_EQ(one, staged_archive_file_name("a_b", "1"));
}

TEST(RegistryDocumentTest, DiscardDeletesOnlyInsideTheStagingFolder) {
  TempFolder cache;
  // Discard removes files under <cache>/plugin-staging and refuses paths outside it.
  const fs::path staging = cache.path() / "plugin-staging";
  fs::create_directories(staging / "deep");
  test_support::write_text_file(staging / "a.zip", "zip");
  test_support::write_text_file(staging / "deep" / "notes.txt", "text");
  test_support::write_text_file(cache.path() / "plugin-staging-old" / "b.zip", "zip");
  test_support::write_text_file(cache.path() / "keep.zip", "zip");

  EXPECT_TRUE(discard_staged_archive(cache.path(), (staging / "a.zip").string()).has_value());
  EXPECT_FALSE(fs::exists(staging / "a.zip"));
  // Discarding a file that is already gone still succeeds.
  EXPECT_TRUE(discard_staged_archive(cache.path(), (staging / "a.zip").string()).has_value());
  // Taken as it reads, never through a link: "x" climbs nowhere.
  fs::create_directory_symlink(cache.path(), staging / "x");
  test_support::write_text_file(cache.path() / "notes.txt", "outside");
  // The path is resolved lexically: x/.. cancels to staging. So deep/notes.txt inside staging is
  // removed, and the notes.txt the link points at stays.
  EXPECT_TRUE(discard_staged_archive(cache.path(), (staging / "x" / ".." / "deep" / "./notes.txt").string()).has_value());
  EXPECT_TRUE(fs::exists(cache.path() / "notes.txt"));
  EXPECT_FALSE(fs::exists(staging / "deep" / "notes.txt"));

  // Refused: a sibling folder whose name merely begins with plugin-staging, a path that climbs out
  // with .., and a relative path that contains plugin-staging.
  for (const fs::path& outside : {cache.path() / "plugin-staging-old" / "b.zip", staging / ".." / "keep.zip",
                                 fs::path("relative/plugin-staging/a.zip")}) {
    auto refused = discard_staged_archive(cache.path(), outside.string());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().text(),
              "brelto:plugin-registry:outside-staging: \"" + outside.string() + "\" is not a staged archive");
  }
  // Refusals leave the files in place.
  EXPECT_TRUE(fs::exists(cache.path() / "plugin-staging-old" / "b.zip"));
  EXPECT_TRUE(fs::exists(cache.path() / "keep.zip"));
  // The staging folder itself is not refused as outside-staging; removing it fails with code io.
  auto folder = discard_staged_archive(cache.path(), staging.string());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().code, "io");
}

// Fixture: one test CA for the suite, a fresh loopback TLS server per test, and hooks that point
// the registry URL and the trusted CA at them.
class RegistryHttpsTest : public ::testing::Test {
 protected:
  // Built once per suite and deleted in TearDownTestSuite; each SetUp dereferences it.
  static void SetUpTestSuite() { certificates_ = new test_support::TestCertificates; }
  static void TearDownTestSuite() {
    delete certificates_;
    certificates_ = nullptr;
  }
  void SetUp() override {
    // The server's handler calls through answer_, so a test can change the answer after the server
    // has started.
    server_.emplace(*certificates_, [this](const std::string& head) { return answer_(head); });
    // Points the default registry URL at this server and trusts the test CA file.
    set_plugin_registry_test_hooks(PluginRegistryTestHooks{server_->url("/registry.json"), certificates_->ca_file().string()});
  }
  void TearDown() override {
    // Hooks are cleared before the server is destroyed, so no later test keeps this server's URL.
    set_plugin_registry_test_hooks(std::nullopt);
    server_.reset();
  }
  // Serves the registry document and one archive per path.
  void serve(const std::string& registry, const std::string& archive, int archive_status = 200) {
    answer_ = [=](const std::string& head) {
      if (head.rfind("GET /registry.json ", 0) == 0) return TlsLoopbackServer::response(200, registry);
      return TlsLoopbackServer::response(archive_status, archive);
    };
  }
  // A one-entry document whose download URL points back at this server.
  std::string registry_naming(const std::string& id, const std::string& version) {
    return document_of(R"({"id":")" + id + R"(","name":"N","version":")" + version +
                       R"(","minAppVersion":"0.1","downloadUrl":")" + server_->url("/archive.zip") + R"("})");
  }

  static test_support::TestCertificates* certificates_;
  // Answers 500 until a test sets a response.
  std::function<std::string(const std::string&)> answer_ = [](const std::string&) {
    return TlsLoopbackServer::response(500, "");
  };
  // Optional so it can be built in SetUp and reset in TearDown.
  std::optional<TlsLoopbackServer> server_;
  TempFolder cache_;
};
test_support::TestCertificates* RegistryHttpsTest::certificates_ = nullptr;

TEST_F(RegistryHttpsTest, FetchesWithinTheCapAndRefusesOneByteMore) {
  std::string exact = document_of(entry_json("a"));
  // Pads with spaces to exactly kRegistryMaxBytes; the trailing whitespace still parses.
  exact.append(kRegistryMaxBytes - exact.size(), ' ');
  serve(exact, "");
  auto read = fetch_registry_document();
  ASSERT_TRUE(read.has_value()) << read.error().text();
  EXPECT_EQ(read->at(0).id, "a");
  // The registry request carries the app's User-Agent header.
  EXPECT_NE(server_->heads().at(0).find("User-Agent: brelto/0.2.2-1491\r\n"), std::string::npos);

  // One byte over the cap is refused as too-large.
  serve(exact + " ", "");
  auto over = fetch_registry_document();
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "brelto:plugin-registry:too-large: the download is larger than 2097152 bytes");
}

TEST_F(RegistryHttpsTest, FailuresBeforeTheDocument) {
  answer_ = [](const std::string&) { return TlsLoopbackServer::response(404, "gone"); };
  // A non-200 status is reported as unreachable, with the status code.
  EXPECT_EQ(fetch_registry_document().error().text(), "brelto:plugin-registry:unreachable: the registry answered 404");
  // Lossy UTF-8 before parsing: an invalid byte inside a string passes.
  answer_ = [](const std::string&) { return TlsLoopbackServer::response(200, document_of(entry_json("a\xff"))); };
  EXPECT_EQ(fetch_registry_document()->at(0).id, "a\xef\xbf\xbd");
  // fetch_registry_document_at refuses a non-https URL with insecure-registry.
  EXPECT_EQ(fetch_registry_document_at("http://127.0.0.1/registry.json").error().text(),
            "brelto:plugin-registry:insecure-registry: \"http://127.0.0.1/registry.json\" is not an https URL");
  // A connection that cannot be made is reported as unreachable.
  auto closed = fetch_registry_document_at("https://127.0.0.1:1/registry.json");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(closed.error().code, "unreachable");
}

TEST_F(RegistryHttpsTest, StagesExactlyTheCapUnderItsNameAndRefusesMoreWithoutTouchingTheDisk) {
  const std::string archive(kStagedArchiveMaxBytes, 'z');
  // The served archive is one byte over kStagedArchiveMaxBytes.
  serve(registry_naming("Ab_c", "1.0.0+build.5"), archive + "!");
  auto entries = fetch_registry_document();
  ASSERT_TRUE(entries.has_value()) << entries.error().text();
  auto over = stage_registry_plugin(*entries, cache_.path(), "Ab_c");
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().text(), "brelto:plugin-registry:archive-too-large: the download is larger than 33554432 bytes");
  // The refusal leaves no staging folder behind.
  EXPECT_FALSE(fs::exists(cache_.path() / "plugin-staging"));

  // The earlier entries still name this server's URL; the archive is now exactly the cap.
  serve(registry_naming("Ab_c", "1.0.0+build.5"), archive);
  auto staged = stage_registry_plugin(*entries, cache_.path(), "Ab_c");
  ASSERT_TRUE(staged.has_value()) << staged.error().text();
  EXPECT_EQ(staged->id, "Ab_c");
  EXPECT_EQ(staged->version, "1.0.0+build.5");
  const fs::path file(staged->path);
  EXPECT_EQ(file.parent_path(), cache_.path() / "plugin-staging");
  // The file name starts with the readable name and a hyphen; the rest tells apart entries with
  // the same readable name.
  EXPECT_EQ(file.filename().string().rfind("Ab-c-1.0.0-build.5-", 0), 0u);
  EXPECT_EQ(fs::file_size(file), kStagedArchiveMaxBytes);
  // Nothing but the archive: no temp file left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  // Again: the one file now holds the second download.
  serve(registry_naming("Ab_c", "1.0.0+build.5"), "second");
  // Staging the same entry again reuses the path and replaces the content.
  EXPECT_EQ(stage_registry_plugin(*entries, cache_.path(), "Ab_c")->path, staged->path);
  EXPECT_EQ(test_support::read_text_file(file), "second");
}

TEST_F(RegistryHttpsTest, StagingRefusals) {
  serve(registry_naming("acme", "1"), "", 404);
  auto entries = fetch_registry_document();
  ASSERT_TRUE(entries.has_value());
  // Ids are matched exactly: ACME does not find acme.
  EXPECT_EQ(stage_registry_plugin(*entries, cache_.path(), "ACME").error().text(),
            "brelto:plugin-registry:unknown-plugin: \"ACME\" is not in the registry");
  EXPECT_EQ(stage_registry_plugin(*entries, cache_.path(), "acme").error().text(),
            "brelto:plugin-registry:download-failed: the download answered 404");
  // A failed download creates no staging folder.
  EXPECT_FALSE(fs::exists(cache_.path() / "plugin-staging"));
  // A redirect may not lead down to http.
  answer_ = [](const std::string&) {
    // A redirect to http is refused and reported as download-failed.
    return TlsLoopbackServer::response(302, "", "Location: http://127.0.0.1:1/a.zip\r\n");
  };
  auto downgraded = stage_registry_plugin(*entries, cache_.path(), "acme");
  ASSERT_FALSE(downgraded.has_value());
  EXPECT_EQ(downgraded.error().code, "download-failed");
}

TEST_F(RegistryHttpsTest, AnArchiveDigestTheRegistryListsIsChecked) {
  const std::string good = sha256_hex("archive");
  // Both entries download the same body. The ok entry lists its correct digest in uppercase; the
  // bad entry lists the digest of other content.
  const std::string registry = document_of(
      R"({"id":"ok","name":"N","version":"1","minAppVersion":"0","downloadUrl":")" + server_->url("/a.zip") +
      R"(","sha256":")" + ascii_uppercase_for_test(good) + R"("},)" +
      R"({"id":"bad","name":"N","version":"1","minAppVersion":"0","downloadUrl":")" + server_->url("/a.zip") +
      R"(","sha256":")" + sha256_hex("other") + R"("})");
  serve(registry, "archive");
  auto entries = fetch_registry_document();
  ASSERT_TRUE(entries.has_value()) << entries.error().text();
  // The digest is kept as written, letter case included.
  EXPECT_EQ(entries->at(0).sha256, ascii_uppercase_for_test(good));
  // The digest stays native: the page's record is unchanged.
  EXPECT_EQ(json::write_compact(entries->at(0)).find("sha256"), std::string::npos);
  // The uppercase digest still matches, so the comparison ignores letter case.
  EXPECT_TRUE(stage_registry_plugin(*entries, cache_.path(), "ok").has_value());
  auto refused = stage_registry_plugin(*entries, cache_.path(), "bad");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().text(),
            "brelto:plugin-registry:download-failed: the download does not match the registry's sha256 digest");
  // Only the ok archive remains; the download that failed the digest check is not kept.
  EXPECT_EQ(std::distance(fs::directory_iterator(cache_.path() / "plugin-staging"), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace brelto::plugins
