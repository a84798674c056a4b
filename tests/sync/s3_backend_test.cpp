/*
 * Tests the S3 sync backend against loopback HTTP servers. It covers settings checks and clean-up,
 * request timestamps, Signature Version 4 signing, and the outcomes that GET, PUT and DELETE draw
 * from each status. Each request test starts a fresh server per case with a scripted reply and
 * builds a backend pointed at that server. It makes one call, then checks the outcome and the
 * exact requests the server recorded. It also re-signs each recorded request to confirm the
 * Authorization header matches what was actually sent.
 */
#include "sync/s3/s3_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/digest.hpp"
#include "support/loopback_http_server.hpp"

namespace brelto::sync {
namespace {

using namespace std::chrono_literals;
using test_support::LoopbackConnection;
using test_support::LoopbackHttpServer;
using test_support::LoopbackRequest;

// The x-amz-content-sha256 value that bodiless requests such as GET are expected to send and sign
// with.
const std::string kS3EmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// Bucket defaults to "vault" and prefix to empty, so request targets begin "/vault/"; the access
// key is fixed and region is left as S3Settings gives it.
S3Settings s3_settings(std::string endpoint, std::string bucket = "vault", std::string prefix = "") {
  S3Settings settings;
  settings.endpoint = std::move(endpoint);
  settings.bucket = std::move(bucket);
  settings.prefix = std::move(prefix);
  settings.access_key = "AKID";
  return settings;
}

// The check is a non-fatal EXPECT because gtest's ASSERT only works in functions returning void.
// The 2 s time limit keeps a case that gets no answer from hanging the run.
std::unique_ptr<S3Backend> s3_backend_for(const LoopbackHttpServer& server, std::string prefix = "") {
  auto backend = validate_s3_config(s3_settings("http://127.0.0.1:" + std::to_string(server.port()), "vault",
                                                std::move(prefix)),
                                    "secret");
  // The prefix passed here becomes the segment between bucket and key, e.g. "p" gives
  // "/vault/p/manifest.json".
  EXPECT_TRUE(backend);
  (*backend)->time_limit = 2s;
  return std::move(*backend);
}

// What the server saw is what was signed: the request is signed again from
// its own path, host and date, and must give the same Authorization.
void s3_expect_signed(const S3Backend& backend, const LoopbackRequest& seen, std::string_view key) {
  // The date stamp is the first eight characters of the amz date, e.g. "20240305T070809Z" gives
  // "20240305", matching what amz_timestamp produces.
  const auto date = seen.headers.at("x-amz-date");
  const auto signed_again =
      sign_s3_request(backend, seen.method, key, seen.headers.at("x-amz-content-sha256"), {date, date.substr(0, 8)});
  EXPECT_EQ(seen.headers.at("authorization"), signed_again.authorization) << seen.method << " " << seen.target;
  const std::string origin = backend.endpoint.substr(0, backend.endpoint.find('/', std::string("http://").size()));
  EXPECT_EQ(origin + seen.target, signed_again.url);
  // The Host header must be the origin without its scheme, i.e. host and port only.
  EXPECT_EQ(seen.headers.at("host"), origin.substr(std::string("http://").size()));
}

TEST(S3BackendTest, ChecksTheSettingsInOrderAndCleansThem) {
  struct Case {
    S3Settings settings;
    const char* error;
  };
  // Each case trips the earliest failing check: endpoint, then bucket, then access key. So a case
  // with both bucket and key empty reports the bucket. Whitespace, including a non-breaking space,
  // counts as empty, and an upper-case scheme is refused.
  const Case refused[] = {
      {s3_settings(""), "S3 endpoint must start with http:// or https://"},
      {s3_settings(" \t/ "), "S3 endpoint must start with http:// or https://"},
      {s3_settings("HTTPS://s3.example.com"), "S3 endpoint must start with http:// or https://"},
      {s3_settings("s3.example.com", ""), "S3 endpoint must start with http:// or https://"},
      {s3_settings("https://s3.example.com", " \u00a0"), "S3 bucket is empty"},
      {[] {
         auto s = s3_settings("https://s3.example.com", "");
         s.access_key = "";
         return s;
       }(),
       "S3 bucket is empty"},
      {[] {
         auto s = s3_settings("https://s3.example.com");
         s.access_key = "  ";
         return s;
       }(),
       "S3 access key is empty"},
  };
  // Every refusal must be a Config error whose text is exactly the expected message.
  for (const auto& c : refused) {
    auto backend = validate_s3_config(c.settings, "secret");
    ASSERT_FALSE(backend) << c.error;
    EXPECT_EQ(backend.error().kind, SyncError::Kind::Config);
    EXPECT_EQ(backend.error().text, c.error);
  }

  // Surrounding whitespace, even an ideographic space, is trimmed from every field. Trailing
  // slashes leave the endpoint and outer slashes leave the prefix, while the bucket's inner space
  // stays. A blank region becomes "us-east-1".
  S3Settings settings;
  settings.endpoint = "\u3000 https://s3.example.com:9000// ";
  settings.region = "  ";
  settings.bucket = " my bucket ";
  settings.prefix = " /vaults/work/ ";
  settings.access_key = " AKID\t";
  auto backend = validate_s3_config(settings, " secret with spaces ");
  ASSERT_TRUE(backend) << backend.error().display();
  EXPECT_EQ((*backend)->endpoint, "https://s3.example.com:9000");
  EXPECT_EQ((*backend)->region, "us-east-1");
  EXPECT_EQ((*backend)->bucket, "my bucket");
  EXPECT_EQ((*backend)->prefix, "vaults/work");
  EXPECT_EQ((*backend)->access_key, "AKID");
  // The secret is the one value kept exactly as given, spaces included.
  EXPECT_EQ((*backend)->secret_key, " secret with spaces ");
  EXPECT_EQ((*backend)->backend_name(), "s3");

  // A prefix made only of slashes cleans to empty; an empty secret is still accepted.
  settings.prefix = "///";
  settings.region = " eu-west-1 ";
  backend = validate_s3_config(settings, "");
  ASSERT_TRUE(backend);
  EXPECT_EQ((*backend)->prefix, "");
  EXPECT_EQ((*backend)->region, "eu-west-1");
}

TEST(S3BackendTest, StampsRequestsInWholeUtcSeconds) {
  using namespace std::chrono;
  // 9.999 s stamps as "09": fractions of a second are dropped, not rounded.
  const auto at = sys_days{year{2024} / March / 5} + 7h + 8min + 9s + 999ms;
  const auto stamp = amz_timestamp(at);
  EXPECT_EQ(stamp.amz_date, "20240305T070809Z");
  EXPECT_EQ(stamp.date_stamp, "20240305");
  // One hour before the epoch stamps as the epoch itself, so earlier times are clamped.
  EXPECT_EQ(amz_timestamp(sys_days{year{1969} / December / 31} + 23h).amz_date, "19700101T000000Z");
  // With no argument the current time is used; 16 characters is eight date digits, 'T', six time
  // digits and 'Z'.
  EXPECT_EQ(amz_timestamp().amz_date.size(), 16u);
}

TEST(S3BackendTest, SignsWithSignatureVersion4) {
  // Signatures worked out independently of this code for these inputs.
  S3Settings settings = s3_settings("http://127.0.0.1:9000", "my bucket", "/vaults/work/");
  auto backend = validate_s3_config(settings, "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
  ASSERT_TRUE(backend);
  const AmzTimestamp time{"20240305T070809Z", "20240305"};
  // The bucket's space is sent as %20, and the prefix "/vaults/work/" appears without its outer
  // slashes.
  auto get = sign_s3_request(**backend, "GET", "manifest.json", kS3EmptyHash, time);
  EXPECT_EQ(get.url, "http://127.0.0.1:9000/my%20bucket/vaults/work/manifest.json");
  EXPECT_EQ(get.amz_date, "20240305T070809Z");
  EXPECT_EQ(get.content_sha256, kS3EmptyHash);
  EXPECT_EQ(get.authorization,
            "AWS4-HMAC-SHA256 Credential=AKID/20240305/us-east-1/s3/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
            "Signature=0a2dc25e2f4e9f1a05fe8c304e1acb8ce99b1bda6d55fb6efbb09ae441ecdaf4");

  // An endpoint with a path: the host is signed without it, the path leads
  // the canonical URI; an empty secret signs with "AWS4" alone.
  settings = s3_settings("https://s3.example.com/store/", "bkt");
  settings.region = "eu-west-1";
  settings.access_key = "AK2";
  // With region, key and secret changed, the credential scope changes and so does the signature.
  backend = validate_s3_config(settings, "");
  ASSERT_TRUE(backend);
  // The key is percent-encoded as UTF-8 with upper-case hex: "ü" becomes %C3%BC and the space
  // becomes %20, after the endpoint's "/store" path.
  auto put = sign_s3_request(**backend, "PUT", "files/\u00fc x.md", sha256_hex("hello"), time);
  EXPECT_EQ(put.url, "https://s3.example.com/store/bkt/files/%C3%BC%20x.md");
  EXPECT_EQ(put.authorization,
            "AWS4-HMAC-SHA256 Credential=AK2/20240305/eu-west-1/s3/aws4_request, "
            "SignedHeaders=host;x-amz-content-sha256;x-amz-date, "
            "Signature=b1c855fbb27c54fa2070e51266e7d986eb372abc133714878ccc180edb4bf305");
}

TEST(S3BackendTest, ReadsAnObjectWithItsTagAndTellsMissingFromRefused) {
  struct Case {
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string expect;  // "found <etag>", "absent", or the error's display
  };
  // An ETag with non-ASCII bytes is reported as no tag ("found -"). A redirect is not followed and
  // comes back as a network error with its status. 401 and 403 are configuration errors.
  const Case cases[] = {
      {200, {{"ETag", "\"abc\""}}, "found \"abc\""},
      {200, {{"ETag", "\"caf\xc3\xa9\""}}, "found -"},
      {200, {}, "found -"},
      {404, {}, "absent"},
      {401, {}, "configuration error: S3 authentication failed"},
      {403, {}, "configuration error: S3 authentication failed"},
      {301, {{"Location", "http://127.0.0.1:1/"}}, "network error: GET manifest.json failed with 301"},
      {500, {}, "network error: GET manifest.json failed with 500"},
  };
  for (const auto& c : cases) {
    // Every status gets the same 5-byte body, which is checked only when an object is found.
    LoopbackHttpServer server([&](LoopbackConnection& conn) {
      auto headers = c.headers;
      headers.emplace_back("Content-Length", "5");
      conn.respond(c.status, headers, "bytes");
    });
    auto backend = s3_backend_for(server, "p");
    auto got = backend->get_object("manifest.json");
    std::string outcome;
    if (!got) {
      outcome = got.error().display();
    } else if (!*got) {
      outcome = "absent";
    } else {
      // "-" marks an object read with no usable tag.
      outcome = "found " + (*got)->etag.value_or("-");
      EXPECT_EQ((*got)->bytes, "bytes");
    }
    EXPECT_EQ(outcome, c.expect) << c.status;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/vault/p/manifest.json");
    EXPECT_EQ(seen[0].headers.at("x-amz-content-sha256"), kS3EmptyHash);
    s3_expect_signed(*backend, seen[0], "manifest.json");
  }
}

TEST(S3BackendTest, WritesWithTheBodyHashAndTheConditionAndNoContentType) {
  struct Case {
    PutCondition condition;
    int status;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string expect;  // "tag <etag>" or the error's display
  };
  // A condition is {if_match, if_none_match_any}. A success without an ETag yields an empty tag
  // ("tag "). A 412 becomes a manifest-changed error, and other failures keep their status.
  const Case cases[] = {
      {{}, 200, {{"ETag", "\"e1\""}}, "tag \"e1\""},
      {{}, 200, {}, "tag "},
      {{std::nullopt, true}, 201, {{"ETag", "\"e2\""}}, "tag \"e2\""},
      {{std::string("e0"), false}, 200, {}, "tag "},
      {{std::nullopt, true}, 412, {}, "remote manifest changed during sync"},
      {{}, 403, {}, "configuration error: S3 authentication failed"},
      {{}, 500, {}, "network error: PUT manifest.json failed with 500"},
      {{}, 507, {}, "network error: PUT manifest.json failed with 507"},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server([&](LoopbackConnection& conn) {
      auto headers = c.headers;
      headers.emplace_back("Content-Length", "0");
      conn.respond(c.status, headers);
    });
    auto backend = s3_backend_for(server);
    auto put = backend->put_object("manifest.json", "{\"v\":1}", c.condition);
    EXPECT_EQ(put ? "tag " + *put : put.error().display(), c.expect) << c.status;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "PUT");
    EXPECT_EQ(seen[0].target, "/vault/manifest.json");
    EXPECT_EQ(seen[0].body, "{\"v\":1}");
    EXPECT_EQ(seen[0].headers.at("x-amz-content-sha256"), sha256_hex("{\"v\":1}"));
    // The PUT carries no Content-Type header at all.
    EXPECT_EQ(seen[0].headers.count("content-type"), 0u);
    // Each condition header is sent exactly when its condition is set, and never otherwise.
    EXPECT_EQ(seen[0].headers.count("if-match"), c.condition.if_match ? 1u : 0u);
    if (c.condition.if_match) {
      EXPECT_EQ(seen[0].headers.at("if-match"), *c.condition.if_match);
    }
    EXPECT_EQ(seen[0].headers.count("if-none-match"), c.condition.if_none_match_any ? 1u : 0u);
    if (c.condition.if_none_match_any) {
      EXPECT_EQ(seen[0].headers.at("if-none-match"), "*");
    }
    s3_expect_signed(*backend, seen[0], "manifest.json");
  }
}

TEST(S3BackendTest, AQuotedTagRefusedOverTheSameObjectIsSentOnceMoreBare) {
  // Stores differ in whether a quoted If-Match matches; a HEAD tells a
  // refused spelling from a real change.
  struct Case {
    const char* current_tag;  // the tag HEAD reports; null for 404
    int second_status;
    std::string expect;
    std::size_t requests;
  };
  // The first PUT sends the quoted tag and is refused, because the server accepts only the bare
  // spelling. A HEAD then reports the current tag. If it equals the quoted tag, the PUT is sent
  // once more with the bare tag, and its status decides (3 requests). If the tag differs or HEAD
  // gives 404, a change is reported after 2 requests.
  const Case cases[] = {
      {"\"abc\"", 200, "tag \"def\"", 3},
      {"\"abc\"", 412, "remote manifest changed during sync", 3},
      {"\"other\"", 200, "remote manifest changed during sync", 2},
      {nullptr, 200, "remote manifest changed during sync", 2},
  };
  for (const auto& c : cases) {
    int puts = 0;
    LoopbackHttpServer server([&](LoopbackConnection& conn) {
      const auto& request = conn.request();
      if (request.method == "HEAD") {
        if (c.current_tag == nullptr) {
          conn.respond(404, {{"Content-Length", "0"}});
        } else {
          conn.respond(200, {{"ETag", c.current_tag}, {"Content-Length", "0"}});
        }
        return;
      }
      // Only the bare spelling "abc" passes; any other If-Match value is answered 412.
      const bool bare = request.headers.at("if-match") == "abc";
      ++puts;
      if (!bare) {
        conn.respond(412, {{"Content-Length", "0"}});
      } else {
        conn.respond(c.second_status, {{"ETag", "\"def\""}, {"Content-Length", "0"}});
      }
    });
    auto backend = s3_backend_for(server);
    auto put = backend->put_object("manifest.json", "m", {std::string("\"abc\""), false});
    EXPECT_EQ(put ? "tag " + *put : put.error().display(), c.expect) << c.current_tag;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), c.requests);
    // The first attempt must send the tag as the caller gave it, quotes included.
    EXPECT_EQ(seen[0].headers.at("if-match"), "\"abc\"");
    EXPECT_EQ(seen[1].method, "HEAD");
    s3_expect_signed(*backend, seen[1], "manifest.json");
    if (c.requests == 3) {
      // The retry resends the same body, with the tag's quotes stripped.
      EXPECT_EQ(seen[2].headers.at("if-match"), "abc");
      EXPECT_EQ(seen[2].body, "m");
    }
  }

  // A bare tag refused is a change: nothing else is asked.
  LoopbackHttpServer refusing([](LoopbackConnection& conn) { conn.respond(412, {{"Content-Length", "0"}}); });
  // A bare tag already matches how every store spells it, so its 412 is taken as a change and no
  // HEAD follows.
  auto backend = s3_backend_for(refusing);
  auto put = backend->put_object("manifest.json", "m", {std::string("abc"), false});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().kind, SyncError::Kind::ManifestChanged);
  EXPECT_EQ(refusing.requests().size(), 1u);
}

TEST(S3BackendTest, AnEndpointWithAPathSignsThePathItSendsAndTheBareHost) {
  LoopbackHttpServer server([](LoopbackConnection& c) { c.respond(404, {{"Content-Length", "0"}}); });
  auto backend = validate_s3_config(
      s3_settings("http://127.0.0.1:" + std::to_string(server.port()) + "/store/s3/", "b 1", "p"), "secret");
  ASSERT_TRUE(backend);
  // The server's 404 means "absent", so the call succeeds and only the request's shape is checked.
  auto got = (*backend)->get_object("files/\u00e9");
  ASSERT_TRUE(got) << got.error().display();
  const auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  // The endpoint path comes first, then the bucket with its space encoded as %201, the prefix, and
  // the key with é encoded as %C3%A9.
  EXPECT_EQ(seen[0].target, "/store/s3/b%201/p/files/%C3%A9");
  EXPECT_EQ(seen[0].headers.at("host"), "127.0.0.1:" + std::to_string(server.port()));
  s3_expect_signed(**backend, seen[0], "files/\u00e9");
}

TEST(S3BackendTest, DeletesAndCountsAGoneObjectAsDeleted) {
  // 404 counts as deleted, like 200 and 204, so the empty string stands for success.
  const std::pair<int, std::string> cases[] = {
      {200, ""},
      {204, ""},
      {404, ""},
      {403, "configuration error: S3 authentication failed"},
      {409, "network error: DELETE files/ab failed with 409"},
  };
  for (const auto& [status, expect] : cases) {
    LoopbackHttpServer server([&](LoopbackConnection& conn) { conn.respond(status, {{"Content-Length", "0"}}); });
    auto backend = s3_backend_for(server);
    auto done = backend->delete_object("files/ab");
    EXPECT_EQ(done ? "" : done.error().display(), expect) << status;
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "DELETE");
    EXPECT_EQ(seen[0].target, "/vault/files/ab");
    s3_expect_signed(*backend, seen[0], "files/ab");
  }
}

TEST(S3BackendTest, ServerFailuresAreNetworkErrorsWithoutARetry) {
  struct Case {
    const char* name;
    LoopbackHttpServer::Script script;
    std::string display;  // empty: any network error
  };
  // None of these is retried, even with Retry-After, so each server sees one request. An empty
  // display marks transport failures whose wording is not fixed.
  const Case cases[] = {
      {"503 SlowDown",
       [](LoopbackConnection& c) {
         const std::string body = "<Error><Code>SlowDown</Code></Error>";
         c.respond(503, {{"Retry-After", "1"}, {"Content-Length", std::to_string(body.size())}}, body);
       },
       "network error: GET manifest.json failed with 503"},
      {"429", [](LoopbackConnection& c) { c.respond(429, {{"Retry-After", "5"}, {"Content-Length", "0"}}); },
       "network error: GET manifest.json failed with 429"},
      {"malformed error body",
       [](LoopbackConnection& c) { c.respond(400, {{"Content-Length", "9"}}, "<Error><C"); },
       "network error: GET manifest.json failed with 400"},
      {"reset", [](LoopbackConnection& c) { c.reset(); }, ""},
      {"truncated body", [](LoopbackConnection& c) { c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"v\""); },
       ""},
      {"slow past the time limit", [](LoopbackConnection& c) { c.pause(5s); }, ""},
  };
  for (const auto& c : cases) {
    LoopbackHttpServer server(c.script);
    auto backend = s3_backend_for(server);
    // 700 ms is well under the 5 s pause, so the time limit, not the server, ends that case.
    backend->time_limit = 700ms;
    auto got = backend->get_object("manifest.json");
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().kind, SyncError::Kind::Network) << c.name;
    if (!c.display.empty()) {
      EXPECT_EQ(got.error().display(), c.display) << c.name;
    }
    // Even transport failures must carry some error text.
    EXPECT_FALSE(got.error().text.empty()) << c.name;
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace brelto::sync
