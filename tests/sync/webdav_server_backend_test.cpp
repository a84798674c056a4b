// The WebDAV backend against a real Apache WebDAV server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "support/webdav_server.hpp"
#include "sync/webdav/webdav_backend.hpp"

namespace brelto::sync {
namespace {

using test_support::WebDavServer;

// Builds a backend for the test server, adding a trailing slash to its URL so endpoint cleaning
// runs too; the password defaults to the server's own.
std::unique_ptr<WebDavBackend> server_backend(const WebDavServer& server, bool auth, const std::string& prefix,
                                              std::string_view password = WebDavServer::kPassword) {
  auto backend = validate_webdav_config({server.url(auth) + "/", prefix, std::string(WebDavServer::kUser)},
                                        std::string(password));
  EXPECT_TRUE(backend) << backend.error().display();
  return std::move(*backend);
}

// The file's bytes on the server's disk, or a marker text when it cannot be read.
std::string stored_bytes(const std::filesystem::path& file) {
  auto bytes = read_file(file);
  return bytes ? *bytes : std::string("<missing>");
}

TEST(WebDavServerBackendTest, AWriteMakesEveryCollectionOnTheWayAndLandsWhereTheKeySays) {
  WebDavServer server;
  auto backend = server_backend(server, true, " /My Vaults/work/ ");
  const std::string body = "# Note\n\nwith bytes \xc3\xa9\n";
  const std::string key = "files/" + sha256_hex(body);
  // The second round finds every collection already made and must still succeed.
  for (int round = 0; round < 2; ++round) {  // the second finds them all made (405)
    auto put = backend->put_object(key, body, {});
    ASSERT_TRUE(put) << put.error().display() << "\n" << server.error_log();
  }
  // The spaced, slash-wrapped prefix becomes plain nested folders on the server's disk.
  EXPECT_EQ(stored_bytes(server.root() / "My Vaults" / "work" / "files" / sha256_hex(body)), body);

  auto got = backend->get_object(key);
  ASSERT_TRUE(got) << got.error().display();
  ASSERT_TRUE(*got);
  EXPECT_EQ((*got)->bytes, body);
  EXPECT_TRUE((*got)->etag);

  ASSERT_TRUE(backend->delete_object(key));
  EXPECT_FALSE(std::filesystem::exists(server.root() / "My Vaults" / "work" / "files" / sha256_hex(body)));
  // The second delete finds nothing and still succeeds.
  EXPECT_TRUE(backend->delete_object(key)) << "a missing object counts as deleted";
  auto gone = backend->get_object(key);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
}

// Two backends on one prefix act as two devices; create-only and If-Match writes let only one of
// two racing writers win.
TEST(WebDavServerBackendTest, AManifestRaceIsRefusedWith412) {
  WebDavServer server;
  auto device_a = server_backend(server, true, "vault");
  auto device_b = server_backend(server, true, "vault");

  ASSERT_TRUE(device_a->put_object("manifest.json", "{\"a\":1}", {std::nullopt, true}));
  // The second create-only PUT finds the manifest there and gets the manifest-changed error.
  auto late = device_b->put_object("manifest.json", "{\"b\":1}", {std::nullopt, true});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, SyncError::Kind::ManifestChanged);

  auto seen_a = device_a->get_object("manifest.json");
  auto seen_b = device_b->get_object("manifest.json");
  ASSERT_TRUE(seen_a && *seen_a && (*seen_a)->etag);
  ASSERT_TRUE(seen_b && *seen_b && (*seen_b)->etag);
  // B writes against the tag it just read; that leaves A's tag stale, so A's write is refused and
  // B's bytes stay on disk.
  auto first = device_b->put_object("manifest.json", "{\"b\":2}", {(*seen_b)->etag, false});
  ASSERT_TRUE(first) << first.error().display();
  EXPECT_EQ(*first, "") << "this server sends no ETag on a PUT";
  auto stale = device_a->put_object("manifest.json", "{\"a\":2}", {(*seen_a)->etag, false});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().display(), "remote manifest changed during sync");
  EXPECT_EQ(stored_bytes(server.root() / "vault" / "manifest.json"), "{\"b\":2}");
}

TEST(WebDavServerBackendTest, RefusedCredentialsShowAs401) {
  WebDavServer server;
  // A wrong password shows as 401 on reads and as a network error naming 401 on writes.
  auto wrong = server_backend(server, true, "", "not the password");
  auto got = wrong->get_object("manifest.json");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().display(), "network error: GET manifest.json failed with 401");
  auto put = wrong->put_object("manifest.json", "{}", {});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().kind, SyncError::Kind::Network);
  EXPECT_NE(put.error().text.find("401"), std::string::npos) << put.error().text;

  // No password: no Authorization at all.
  auto anonymous = server_backend(server, true, "", "");
  EXPECT_FALSE(anonymous->authorization);
  auto status = webdav_propfind(*anonymous, webdav_base_url(*anonymous));
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, 401);
  EXPECT_FALSE(std::filesystem::exists(server.root() / "manifest.json"));
}

// Before any write the prefix folder answers 404 while the endpoint answers 207;
// webdav_ensure_collections then makes the folders for a key without writing the key itself.
TEST(WebDavServerBackendTest, TheConfigurationProbesSeeTheFolderOnceItIsMade) {
  WebDavServer server;
  auto backend = server_backend(server, true, "a/b");
  auto before = webdav_propfind(*backend, webdav_base_url(*backend));
  ASSERT_TRUE(before) << before.error().display();
  EXPECT_EQ(*before, 404);
  auto endpoint = webdav_propfind(*backend, webdav_endpoint(*backend));
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(*endpoint, 207);

  ASSERT_TRUE(webdav_ensure_collections(*backend, "manifest.json"));
  auto after = webdav_propfind(*backend, webdav_base_url(*backend));
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, 207);
  EXPECT_TRUE(std::filesystem::is_directory(server.root() / "a" / "b"));
  EXPECT_FALSE(std::filesystem::exists(server.root() / "a" / "b" / "manifest.json"));

  // A collection below a file cannot be made: the MKCOL failure names it.
  ASSERT_TRUE(backend->put_object("x", "plain file", {}));
  auto below = backend->put_object("x/y/z", "bytes", {});
  ASSERT_FALSE(below);
  EXPECT_EQ(below.error().kind, SyncError::Kind::Network);
}

}  // namespace
}  // namespace brelto::sync
