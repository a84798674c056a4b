// The two real sync peers the tests run, shown to behave as the sync code
// will rely on: the private Apache WebDAV server and the one-node radosgw
// S3 store (their quirks are listed in webdav_server.hpp and
// s3_test_cluster.hpp).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/curl_cli.hpp"
#include "support/s3_test_cluster.hpp"
#include "support/temp_folder.hpp"
#include "support/webdav_server.hpp"

namespace brelto::test_support {
namespace {

// Joins a user and a password with a colon, the form curl's --user option takes; the tests also
// build wrong pairs with it to check that the server refuses them.
std::string credentials(std::string_view user, std::string_view password) {
  return std::string(user) + ":" + std::string(password);
}

// A request to the DAV server with the known credentials.
CurlReply dav(const std::vector<std::string>& arguments, std::optional<std::string_view> upload = {}) {
  // The credentials go in front of the caller's arguments, so the caller's own options and URL
  // follow them; the optional upload body is handed to run_curl unchanged.
  std::vector<std::string> with{"--user", credentials(WebDavServer::kUser, WebDavServer::kPassword)};
  with.insert(with.end(), arguments.begin(), arguments.end());
  return run_curl(with, upload);
}

// Asks with Depth: 0 for the properties of this one resource only and expects 207 Multi-Status;
// the ETag is cut out by a plain text search for the lp1-prefixed element, so an empty string
// comes back when the server names that element otherwise.
std::string propfind_etag(const std::string& url) {
  const CurlReply reply = dav({"-X", "PROPFIND", "-H", "Depth: 0", url});
  EXPECT_EQ(reply.status, 207) << reply.body;
  const std::string open = "<lp1:getetag>";
  const auto start = reply.body.find(open);
  if (start == std::string::npos) return {};
  const auto end = reply.body.find("</lp1:getetag>", start);
  // Example: for a body holding <lp1:getetag>"abc"</lp1:getetag>, start points at the opening tag
  // and the text begins 13 characters later, so the length end - start - 13 yields "abc" with its
  // quotes, the same form HEAD returns.
  return reply.body.substr(start + open.size(), end - start - open.size());
}

TEST(WebDavPeer, PutGivesNoEtagAndHeadAndPropfindGiveOneStrongEtagAnIfMatchTakesAtOnce) {
  WebDavServer server;
  const std::string url = server.url("manifest.json", true);

  // Sending a body creates the file with 201, and the reply carries no ETag, so a client learns
  // the ETag of what it wrote only from a later HEAD or PROPFIND.
  const CurlReply created = dav({url}, "{\"v\":1}");
  EXPECT_EQ(created.status, 201) << server.error_log();
  EXPECT_FALSE(created.header("ETag"));
  EXPECT_EQ(read_text_file(server.root() / "manifest.json"), "{\"v\":1}");

  const CurlReply head = dav({"-I", url});
  ASSERT_EQ(head.status, 200);
  const auto etag = head.header("ETag");
  ASSERT_TRUE(etag);
  // A weak ETag starts with W/ and a bare one has no quote, so a leading quote is what marks the
  // strong form.
  EXPECT_EQ(etag->front(), '"') << "a weak or bare ETag: " << *etag;
  // Both ways of reading the ETag must give the same string, so either one can feed a later
  // If-Match.
  EXPECT_EQ(propfind_etag(url), *etag);

  // Right after the change: the ETag is a digest, not a weak time stamp.
  const CurlReply replaced = dav({"-H", "If-Match: " + *etag, url}, "{\"v\":2}");
  // Replacing a file answers 204 rather than the 201 of a new file, and again carries no ETag.
  EXPECT_EQ(replaced.status, 204);
  EXPECT_FALSE(replaced.header("ETag"));
  const CurlReply read = dav({url});
  EXPECT_EQ(read.status, 200);
  EXPECT_EQ(read.body, "{\"v\":2}");
  // The new content has a new ETag, and GET and HEAD agree on it.
  EXPECT_NE(read.header("ETag"), etag);
  EXPECT_EQ(read.header("ETag"), dav({"-I", url}).header("ETag"));
}

TEST(WebDavPeer, ConditionalPutsThatDoNotHoldAre412AndChangeNothing) {
  WebDavServer server;
  const std::string url = server.url("notes/a.md", true);
  // The folder is made first because a PUT into a missing parent is refused with 409, as the next
  // test shows.
  ASSERT_EQ(dav({"-X", "MKCOL", server.url("notes", true)}).status, 201);
  ASSERT_EQ(dav({url}, "first").status, 201);
  const std::string etag = *dav({"-I", url}).header("ETag");

  struct Case {
    const char* what;
    std::string header;
  };
  // Each header names a condition that is false for the stored file: a different tag; the right
  // tag in weak form, which the strong comparison of If-Match never matches; and a demand that the
  // file not exist yet.
  for (const Case& refused : {Case{"another ETag", "If-Match: \"not-the-etag\""},
                              Case{"the ETag made weak", "If-Match: W/" + etag},
                              Case{"a new file expected", "If-None-Match: *"}}) {
    const CurlReply reply = dav({"-H", refused.header, url}, "second");
    EXPECT_EQ(reply.status, 412) << refused.what;
  }
  // None of the three refused PUTs touched the stored bytes.
  EXPECT_EQ(read_text_file(server.root() / "notes" / "a.md"), "first");

  // If-None-Match: * is what creates a file only when it is new.
  EXPECT_EQ(dav({"-H", "If-None-Match: *", server.url("notes/b.md", true)}, "new").status, 201);
}

TEST(WebDavPeer, MissingParentIs409AndAnExistingCollection405) {
  WebDavServer server;
  // Neither PUT nor MKCOL creates missing parents, so every level has to be made from the top
  // down; the filesystem check confirms that nothing was made.
  EXPECT_EQ(dav({server.url("files/ab/c.bin", true)}, "x").status, 409);
  EXPECT_EQ(dav({"-X", "MKCOL", server.url("files/ab", true)}).status, 409);
  EXPECT_FALSE(std::filesystem::exists(server.root() / "files"));

  EXPECT_EQ(dav({"-X", "MKCOL", server.url("files", true)}).status, 201);
  // A second MKCOL of an existing collection is 405, so here 405 means the folder is already
  // there.
  EXPECT_EQ(dav({"-X", "MKCOL", server.url("files", true)}).status, 405);
  EXPECT_EQ(dav({"-X", "MKCOL", server.url("files/ab", true)}).status, 201);
  EXPECT_EQ(dav({server.url("files/ab/c.bin", true)}, "x").status, 201);
  EXPECT_EQ(read_text_file(server.root() / "files" / "ab" / "c.bin"), "x");
}

TEST(WebDavPeer, PrivatePathTakesOnlyTheKnownCredentialsAndTheOpenPathNone) {
  WebDavServer server;
  server.store("a.md", "# A\n");

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
  };
  const std::string guarded = server.url("a.md", true);
  // Only the private path checks credentials; url with false gives the open path, which answers
  // without any.
  for (const Case& attempt :
       {Case{"no credentials", {guarded}, 401},
        Case{"wrong password", {"--user", credentials(WebDavServer::kUser, "wrong"), guarded}, 401},
        Case{"unknown user", {"--user", credentials("someone", WebDavServer::kPassword), guarded}, 401},
        Case{"known credentials", {"--user", credentials(WebDavServer::kUser, WebDavServer::kPassword), guarded},
             200},
        Case{"open path", {server.url("a.md", false)}, 200}}) {
    // run_curl is called directly rather than dav, so each case sends only the credentials it
    // lists.
    const CurlReply reply = run_curl(attempt.arguments);
    EXPECT_EQ(reply.status, attempt.status) << attempt.what;
    // A refusal must carry the Basic challenge with the server's realm, and an accepted read must
    // return the stored bytes.
    if (attempt.status == 401) {
      EXPECT_EQ(reply.header("WWW-Authenticate"),
                "Basic realm=\"" + std::string(WebDavServer::kRealm) + "\"")
          << attempt.what;
    } else {
      EXPECT_EQ(reply.body, "# A\n") << attempt.what;
    }
  }
  // Nothing is written without credentials either.
  EXPECT_EQ(run_curl({server.url("b.md", true)}, "b").status, 401);
  EXPECT_FALSE(std::filesystem::exists(server.root() / "b.md"));
}

TEST(WebDavPeer, PropfindAnswersForTheRootAndListsHrefsPercentEncodedInLowerCase) {
  WebDavServer server;
  // The URL holds percent-encoded UTF-8; on disk the server stores the decoded bytes as the file
  // name.
  ASSERT_EQ(dav({server.url("My%20N%C3%B6te.md", true)}, "text").status, 201);
  EXPECT_EQ(read_text_file(server.root() / "My N\xC3\xB6te.md"), "text");

  // The root without a trailing '/', as a client's base URL names it.
  const CurlReply listing = dav({"-X", "PROPFIND", "-H", "Depth: 1", server.url(true)});
  // The root of the private path without a trailing slash still answers the Depth: 1 listing with
  // 207.
  EXPECT_EQ(listing.status, 207) << listing.body;
  // The href comes back with lowercase hex digits in its escapes where the request used uppercase,
  // so matching hrefs byte for byte against the sent paths would miss this entry.
  EXPECT_NE(listing.body.find("<D:href>/private/My%20N%c3%b6te.md</D:href>"), std::string::npos) << listing.body;

  // A PROPFIND of a path that does not exist is 404, not an empty multistatus.
  EXPECT_EQ(dav({"-X", "PROPFIND", "-H", "Depth: 0", server.url("missing", true)}).status, 404);
}

TEST(WebDavPeer, FilesTheTestStoresCanBeReplacedAndDeletedByTheServer) {
  WebDavServer server;
  // store writes the file straight into the served folder, three levels down, so the server has to
  // handle files it did not create itself.
  server.store("deep/er/n.md", "old");
  const std::string url = server.url("deep/er/n.md", true);
  const auto etag = dav({"-I", url}).header("ETag");
  ASSERT_TRUE(etag);
  // A conditional PUT using the ETag from HEAD replaces the stored file in place.
  EXPECT_EQ(dav({"-H", "If-Match: " + *etag, url}, "new").status, 204) << server.error_log();
  EXPECT_EQ(read_text_file(server.root() / "deep" / "er" / "n.md"), "new");
  EXPECT_EQ(dav({"-X", "DELETE", url}).status, 204);
  EXPECT_FALSE(std::filesystem::exists(server.root() / "deep" / "er" / "n.md"));
  EXPECT_EQ(dav({url}).status, 404);
  // Deleting a missing file is 404 here, while the S3 store below answers 204 to the same request.
  EXPECT_EQ(dav({"-X", "DELETE", url}).status, 404);
}

// The text of the first element of that name in an S3 XML answer.
std::string xml_element(const std::string& xml, const std::string& name) {
  // Matches the tag text literally, with no attributes or namespace prefix, and returns an empty
  // string when the element is absent; the S3 tests compare these results with the expected codes
  // and counts.
  const std::string open = "<" + name + ">";
  const auto start = xml.find(open);
  if (start == std::string::npos) return {};
  const auto end = xml.find("</" + name + ">", start);
  return xml.substr(start + open.size(), end - start - open.size());
}

TEST(S3ClusterPeer, SignedPutGetHeadAndDeleteOfAKey) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  const std::string url = cluster.url(bucket, "vault/manifest.json");

  // Unlike the DAV server, a signed PUT here answers 200 and returns the new ETag right away.
  const CurlReply put = cluster.signed_request("PUT", url, "{\"v\":1}");
  ASSERT_EQ(put.status, 200) << put.body;
  const auto etag = put.header("ETag");
  ASSERT_TRUE(etag);
  EXPECT_EQ(*etag, "\"a191475ae2bf7db9c7e320f7da455bbb\"") << "the quoted MD5 of the body";

  const CurlReply get = cluster.signed_request("GET", url);
  EXPECT_EQ(get.status, 200);
  EXPECT_EQ(get.body, "{\"v\":1}");
  EXPECT_EQ(get.header("ETag"), etag);
  EXPECT_EQ(cluster.signed_request("HEAD", url).header("ETag"), etag);

  EXPECT_EQ(cluster.signed_request("DELETE", url).status, 204);
  EXPECT_EQ(cluster.signed_request("GET", url).status, 404);
  // Deleting a missing key also gives 204, so the reply does not tell whether anything was there.
  EXPECT_EQ(cluster.signed_request("DELETE", url).status, 204) << "a missing key";

  // An empty object, sent with its Content-Length of 0.
  const std::string empty = cluster.url(bucket, "empty.md");
  ASSERT_EQ(cluster.signed_request("PUT", empty, "").status, 200);
  const CurlReply read_empty = cluster.signed_request("GET", empty);
  EXPECT_EQ(read_empty.status, 200);
  EXPECT_EQ(read_empty.body, "");
  // The same quoted-MD5 rule, here applied to zero bytes.
  EXPECT_EQ(read_empty.header("ETag"), "\"d41d8cd98f00b204e9800998ecf8427e\"");
  // Without a Content-Length the store refuses it.
  std::vector<std::string> no_length = cluster.signing_arguments("");
  for (const char* argument : {"-X", "PUT"}) no_length.push_back(argument);
  no_length.push_back(cluster.url(bucket, "no-length.md"));
  const CurlReply refused = run_curl(no_length);
  EXPECT_EQ(refused.status, 411);
  EXPECT_EQ(xml_element(refused.body, "Code"), "MissingContentLength");
}

TEST(S3ClusterPeer, RequestsNotSignedRightAreRefusedAndChangeNothing) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  const std::string url = cluster.url(bucket, "a.md");
  ASSERT_EQ(cluster.signed_request("PUT", url, "kept").status, 200);

  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* code;
  };
  // The first argument of signing_arguments is the payload the signature is computed for, and the
  // second is a secret used in place of the cluster's; every case then sends "changed" as its
  // body.
  std::vector<std::string> wrong_secret = cluster.signing_arguments("changed", "not-the-secret");
  std::vector<std::string> wrong_hash = cluster.signing_arguments("something else");
  // The three refusals differ in status and code: a bad signature gives 403 SignatureDoesNotMatch,
  // no signature gives 403 AccessDenied, and a body whose hash differs from the signed one gives
  // 400 XAmzContentSHA256Mismatch.
  for (const Case& refused : {Case{"wrong secret", wrong_secret, 403, "SignatureDoesNotMatch"},
                              Case{"unsigned", {}, 403, "AccessDenied"},
                              Case{"wrong payload hash", wrong_hash, 400, "XAmzContentSHA256Mismatch"}}) {
    // The case is const, so its arguments are copied before the URL is appended.
    std::vector<std::string> arguments = refused.arguments;
    arguments.push_back(url);
    const CurlReply reply = run_curl(arguments, "changed");
    EXPECT_EQ(reply.status, refused.status) << refused.what << ": " << reply.body;
    EXPECT_EQ(xml_element(reply.body, "Code"), refused.code) << refused.what;
  }
  // After all three refused PUTs the object still holds its first body.
  EXPECT_EQ(cluster.signed_request("GET", url).body, "kept");

  // Reading with the wrong secret is refused the same way.
  std::vector<std::string> read_wrong = cluster.signing_arguments("", "not-the-secret");
  read_wrong.push_back(url);
  EXPECT_EQ(run_curl(read_wrong).status, 403);
}

TEST(S3ClusterPeer, ConditionalPutsHoldOnlyForTheBareCurrentEtag) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  const std::string url = cluster.url(bucket, "manifest.json");

  // If-None-Match: * on a key that does not exist yet lets the PUT through, which is how a key is
  // created only when it is new.
  EXPECT_EQ(cluster.signed_request("PUT", url, "first", {"-H", "If-None-Match: *"}).status, 200) << "a new key";
  const std::string quoted = *cluster.signed_request("HEAD", url).header("ETag");
  ASSERT_GE(quoted.size(), 2U);
  // Strips the surrounding quotes, so a quoted ETag of 34 characters gives the 32 inside; the size
  // check above keeps substr in range.
  const std::string bare = quoted.substr(1, quoted.size() - 2);

  struct Case {
    const char* what;
    std::string header;
  };
  for (const Case& refused : {Case{"a new key expected", "If-None-Match: *"},
                              Case{"another ETag", "If-Match: \"0123456789abcdef0123456789abcdef\""},
                              // AWS takes the quoted form; this store does not.
                              Case{"the current ETag quoted", "If-Match: " + quoted}}) {
    const CurlReply reply = cluster.signed_request("PUT", url, "second", {"-H", refused.header});
    EXPECT_EQ(reply.status, 412) << refused.what << ": " << reply.body;
    EXPECT_EQ(xml_element(reply.body, "Code"), "PreconditionFailed") << refused.what;
  }
  // The three refused PUTs left the first body in place.
  EXPECT_EQ(cluster.signed_request("GET", url).body, "first");

  // Only the bare form of the current ETag passes If-Match on this store.
  const CurlReply matched = cluster.signed_request("PUT", url, "second", {"-H", "If-Match: " + bare});
  EXPECT_EQ(matched.status, 200) << matched.body;
  EXPECT_EQ(cluster.signed_request("GET", url).body, "second");
}

TEST(S3ClusterPeer, ListingGivesAThousandKeysAPageWithAContinuationToken) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();

  // 1,001 small objects in one curl run, sixteen at a time.
  TempFolder scratch("brelto-s3-keys");
  // Every upload sends this same one-byte file, and the signing arguments below are built for that
  // payload.
  write_text_file(scratch / "body", "x");
  std::string config;
  // Each upload-file, url and output triple in the config is one transfer for curl's -K, and the
  // response bodies are thrown away into /dev/null.
  for (int i = 0; i < 1001; ++i) {
    char key[16];
    // The zero-padded keys k0000 to k1000 sort by text in numeric order, so k1000 is the one key
    // left over for the second page.
    std::snprintf(key, sizeof key, "k%04d", i);
    config += "upload-file = \"" + (scratch / "body").string() + "\"\n";
    config += "url = \"" + cluster.url(bucket, key) + "\"\n";
    config += "output = \"/dev/null\"\n";
  }
  write_text_file(scratch / "uploads", config);
  platform::ProcessOptions launch;
  // -w prints each transfer's status code on its own line, and --parallel with --parallel-max 16
  // runs up to sixteen transfers at once.
  launch.argv = {"curl", "-s", "-S", "--parallel", "--parallel-max", "16", "-w", "%{http_code}\n"};
  for (const auto& argument : cluster.signing_arguments("x")) launch.argv.push_back(argument);
  launch.argv.push_back("-K");
  launch.argv.push_back((scratch / "uploads").string());
  // All 1,001 uploads together are given two minutes.
  auto uploaded = platform::run_to_completion(launch, {}, std::chrono::milliseconds(120000));
  ASSERT_TRUE(uploaded);
  ASSERT_TRUE(uploaded->status.success()) << uploaded->stderr_text;
  std::size_t ok = 0;
  // Counts the "200\n" lines, stepping four bytes past each match; every status line is three
  // digits and a newline, so matches cannot overlap, and a count of 1,001 means every upload
  // succeeded.
  for (std::size_t at = 0; (at = uploaded->stdout_text.find("200\n", at)) != std::string::npos; at += 4) ++ok;
  ASSERT_EQ(ok, 1001U) << uploaded->stdout_text;

  // list-type=2 asks for the version 2 listing, whose first page here holds 1,000 of the 1,001
  // keys.
  const CurlReply first = cluster.signed_request("GET", cluster.url(bucket) + "?list-type=2");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(xml_element(first.body, "KeyCount"), "1000");
  EXPECT_EQ(xml_element(first.body, "IsTruncated"), "true");
  const std::string token = xml_element(first.body, "NextContinuationToken");
  ASSERT_FALSE(token.empty()) << first.body;
  // The token must hold only unreserved characters, since it is pasted into the query below
  // without percent-encoding.
  ASSERT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.~"),
            std::string::npos)
      << "a token that would need encoding: " << token;

  // The query's names in order: curl signs the query as it is given.
  const CurlReply second =
      cluster.signed_request("GET", cluster.url(bucket) + "?continuation-token=" + token + "&list-type=2");
  // The second page holds the one remaining key and is not truncated.
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(xml_element(second.body, "KeyCount"), "1");
  EXPECT_EQ(xml_element(second.body, "IsTruncated"), "false");
  EXPECT_NE(second.body.find("<Key>k1000</Key>"), std::string::npos) << second.body;
}

TEST(S3ClusterPeer, EveryTestGetsAnEmptyBucketOfItsOwn) {
  S3TestCluster cluster;
  const std::string one = cluster.create_bucket();
  const std::string two = cluster.create_bucket();
  // create_bucket gives a new name on each call, and an object put in one bucket does not show up
  // in the other's listing.
  EXPECT_NE(one, two);
  ASSERT_EQ(cluster.signed_request("PUT", cluster.url(one, "a.md"), "a").status, 200);
  const CurlReply listing = cluster.signed_request("GET", cluster.url(two) + "?list-type=2");
  EXPECT_EQ(listing.status, 200);
  EXPECT_EQ(xml_element(listing.body, "KeyCount"), "0");
  // rfind at position 0 tests for a prefix: the store is reached over plain http on the loopback
  // address.
  EXPECT_EQ(cluster.endpoint().rfind("http://127.0.0.1:", 0), 0U) << cluster.endpoint();
}

}  // namespace
}  // namespace brelto::test_support
