// The S3 backend against the real one-node store of the test run.
#include <gtest/gtest.h>

#include <string>

#include "base/digest.hpp"
#include "support/s3_test_cluster.hpp"
#include "sync/s3/s3_backend.hpp"

namespace brelto::sync {
namespace {

using test_support::S3TestCluster;

// Builds the backend through validate_s3_config from the cluster's endpoint, region and access
// key. The endpoint gets a trailing slash, so every test here also runs with that spelling of it.
// The secret is passed apart from the settings, so a test can hand in a wrong or empty one.
std::unique_ptr<S3Backend> cluster_backend(const S3TestCluster& cluster, const std::string& bucket,
                                           const std::string& prefix, const std::string& secret) {
  S3Settings settings;
  settings.endpoint = cluster.endpoint() + "/";
  settings.region = cluster.region();
  settings.bucket = bucket;
  settings.prefix = prefix;
  settings.access_key = cluster.access_key();
  auto backend = validate_s3_config(settings, secret);
  EXPECT_TRUE(backend) << backend.error().display();
  return std::move(*backend);
}

// The three prefixes are empty, wrapped in slashes, and one with a space, a non-ASCII letter, a
// plus and parentheses, all of which need percent-encoding in a signed path. The key is the hash
// of a body that names the prefix, so each round writes its own object.
TEST(S3ClusterBackendTest, SignedRequestsAreAcceptedUnderAnyPrefix) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  for (const std::string prefix : {"", "/vaults/work/", "my vault/\u00fc+(1)"}) {
    auto backend = cluster_backend(cluster, bucket, prefix, cluster.secret_key());
    const std::string body = "# Note\n\nbytes of " + prefix;
    const std::string key = "files/" + sha256_hex(body);
    auto put = backend->put_object(key, body, {});
    ASSERT_TRUE(put) << prefix << ": " << put.error().display();
    // The tag as the store sends it, quotes included.
    ASSERT_GE(put->size(), 2u);
    EXPECT_EQ(put->front(), '"');

    // The read must return the bytes just written and the same quoted tag, so a tag from either
    // call can guard a later conditional write.
    auto got = backend->get_object(key);
    ASSERT_TRUE(got) << got.error().display();
    ASSERT_TRUE(*got);
    EXPECT_EQ((*got)->bytes, body);
    EXPECT_EQ((*got)->etag, *put);

    // The object lies where the prefix says, as the store names it.
    std::string where = prefix;
    while (!where.empty() && where.front() == '/') where.erase(0, 1);
    while (!where.empty() && where.back() == '/') where.pop_back();
    // The expected location is the prefix without its outer slashes, percent-encoded, then "/" and
    // the key. For example "/vaults/work/" gives "vaults/work/files/<hash>", while the empty
    // prefix leaves the key at the bucket root.
    const auto direct = cluster.signed_request(
        "GET", cluster.url(bucket, (where.empty() ? "" : percent_encode_path(where) + "/") + key));
    EXPECT_EQ(direct.status, 200) << prefix;

    // Deleting twice must succeed both times. In between, a read of the removed key succeeds with
    // an empty result, which is how a missing object differs from an error.
    ASSERT_TRUE(backend->delete_object(key));
    auto gone = backend->get_object(key);
    ASSERT_TRUE(gone) << gone.error().display();
    EXPECT_FALSE(*gone);
    EXPECT_TRUE(backend->delete_object(key)) << "a missing object counts as deleted";
  }
}

// A wrong and an empty secret get the same treatment. Each of the three operations reports the
// store's refusal as the same configuration error text, not as a network error.
TEST(S3ClusterBackendTest, ABadSecretIsRefusedAsAuthentication) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  for (const std::string& secret : {std::string("not the secret"), std::string()}) {
    auto backend = cluster_backend(cluster, bucket, "", secret);
    auto got = backend->get_object("manifest.json");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().display(), "configuration error: S3 authentication failed");
    auto put = backend->put_object("manifest.json", "{}", {});
    ASSERT_FALSE(put);
    EXPECT_EQ(put.error().display(), "configuration error: S3 authentication failed");
    auto removed = backend->delete_object("manifest.json");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().display(), "configuration error: S3 authentication failed");
  }
}

// Two backends on the same bucket and prefix stand for two devices. A condition of {std::nullopt,
// true} writes only where no object exists; {tag, false} writes only over the object with that
// tag.
TEST(S3ClusterBackendTest, AManifestRaceIsRefusedAndTheFetchedTagGuardsTheNextWrite) {
  S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  auto device_a = cluster_backend(cluster, bucket, "vault", cluster.secret_key());
  auto device_b = cluster_backend(cluster, bucket, "vault", cluster.secret_key());

  auto missing = device_a->get_object("manifest.json");
  ASSERT_TRUE(missing) << missing.error().display();
  EXPECT_FALSE(*missing);

  // Both start a fresh remote; only the first write wins.
  ASSERT_TRUE(device_a->put_object("manifest.json", "{\"a\":1}", {std::nullopt, true}));
  // B's create-only write finds A's manifest already there and is refused as ManifestChanged.
  auto late = device_b->put_object("manifest.json", "{\"b\":1}", {std::nullopt, true});
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().kind, SyncError::Kind::ManifestChanged);

  // Both fetch the same manifest, with its tag as the store sends it.
  auto seen_a = device_a->get_object("manifest.json");
  auto seen_b = device_b->get_object("manifest.json");
  ASSERT_TRUE(seen_a && *seen_a && (*seen_a)->etag);
  ASSERT_TRUE(seen_b && *seen_b && (*seen_b)->etag);
  EXPECT_EQ((*seen_a)->bytes, "{\"a\":1}");
  EXPECT_EQ((*seen_a)->etag->front(), '"');

  // B writes over the tag it fetched and wins. A's tag is then stale, so its write is refused with
  // the fixed manifest-changed text.
  auto first = device_b->put_object("manifest.json", "{\"b\":2}", {(*seen_b)->etag, false});
  ASSERT_TRUE(first) << first.error().display();
  auto stale = device_a->put_object("manifest.json", "{\"a\":2}", {(*seen_a)->etag, false});
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().display(), "remote manifest changed during sync");

  auto now = device_a->get_object("manifest.json");
  ASSERT_TRUE(now && *now);
  EXPECT_EQ((*now)->bytes, "{\"b\":2}");
  // A's fresh read shows B's bytes, and the tag B's write returned.
  EXPECT_EQ((*now)->etag, *first);
}

// A bucket that does not exist reads like a missing object, so a first pass would see a fresh
// remote. A write reports the 404 as a network error naming the method and key.
TEST(S3ClusterBackendTest, AMissingBucketIsNoObjectToReadButAWriteFails) {
  S3TestCluster cluster;
  auto backend = cluster_backend(cluster, "brelto-no-such-bucket", "", cluster.secret_key());
  auto got = backend->get_object("manifest.json");
  ASSERT_TRUE(got) << got.error().display();
  EXPECT_FALSE(*got);
  auto put = backend->put_object("manifest.json", "{}", {});
  ASSERT_FALSE(put);
  EXPECT_EQ(put.error().display(), "network error: PUT manifest.json failed with 404");
}

}  // namespace
}  // namespace brelto::sync
