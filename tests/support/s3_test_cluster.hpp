#pragma once
// The one-node S3 store of the test run (radosgw on a Ceph cluster of one
// monitor and one in-memory OSD, all on 127.0.0.1), started once per ctest
// run by tests/support/s3/radosgw-cluster.sh as the ctest fixture
// `s3_cluster`. A test gets it by its suite's name: every test of a suite
// whose name begins with "S3Cluster" requires the fixture.
//
//   S3TestCluster cluster;                        // throws when there is none
//   std::string bucket = cluster.create_bucket(); // fresh, empty, per test
//   CurlReply put = cluster.signed_request("PUT", cluster.url(bucket, "a.md"), "# A\n");
//
// The cluster file (S3_ENDPOINT, S3_REGION, S3_ACCESS_KEY, S3_SECRET_KEY
// lines) is found through BRELTO_S3_CLUSTER, or else as
// s3-cluster/cluster.env beside the test binary, where the fixture writes
// it. Outside ctest, start one by hand:
//
//   bash tests/support/s3/radosgw-cluster.sh start build/tests/s3-cluster
//
// What this store does, which a client must live with:
// - it verifies Signature Version 4 on every request: a wrong secret is
//   403 SignatureDoesNotMatch, an unsigned request 403 AccessDenied, a body
//   whose SHA-256 is not the signed x-amz-content-sha256 400
//   XAmzContentSHA256Mismatch. A signed request without an
//   x-amz-content-sha256 header is checked as UNSIGNED-PAYLOAD, so a
//   signature over the body's hash must send that header;
// - PUT answers 200 with the ETag (the quoted MD5 of the body); GET and
//   HEAD give the same ETag;
// - a conditional PUT: "If-None-Match: *" on an existing key is 412, an
//   If-Match that is not the current ETag is 412; the current ETag given
//   *with* its quotes, as the store sent it, is 412 too (AWS takes it),
//   and only the bare hexadecimal digits without quotes match (curl signs
//   every header it sends, If-Match too: an If-Match left out of the
//   signed headers is not shown here);
// - a PUT without Content-Length (an empty body sent without one) is 411
//   MissingContentLength: an empty object must be sent with
//   "Content-Length: 0";
// - DELETE answers 204, for a missing key too;
// - ListObjectsV2 gives at most 1,000 keys a page, then IsTruncated true
//   and a NextContinuationToken;
// - bucket names are 3 to 63 lower-case letters, digits and '-'.
//
// Links against brelto_app (platform/process.hpp, ground digest).

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/digest.hpp"
#include "support/curl_cli.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

class S3TestCluster {
 public:
  static constexpr const char* kFileVariable = "BRELTO_S3_CLUSTER";

  S3TestCluster() {
    const std::filesystem::path file = cluster_file();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      throw std::runtime_error("no S3 test cluster: " + file.string() +
                               " is missing. The tests of S3Cluster* suites need the ctest fixture s3_cluster: run "
                               "them through ctest, or start a cluster with `bash "
                               "tests/support/s3/radosgw-cluster.sh start " +
                               file.parent_path().string() + "` (or point " + kFileVariable +
                               " at another cluster.env)");
    }
    std::map<std::string, std::string> values;
    const std::string text = read_text_file(file);
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      start = end + 1;
      const auto equals = line.find('=');
      if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    }
    const auto value = [&](const char* name) {
      auto found = values.find(name);
      if (found == values.end() || found->second.empty()) {
        throw std::runtime_error(file.string() + " has no " + name);
      }
      return found->second;
    };
    endpoint_ = value("S3_ENDPOINT");
    region_ = value("S3_REGION");
    access_key_ = value("S3_ACCESS_KEY");
    secret_key_ = value("S3_SECRET_KEY");
  }

  // "http://127.0.0.1:<port>", no trailing '/'.
  const std::string& endpoint() const { return endpoint_; }
  const std::string& region() const { return region_; }
  const std::string& access_key() const { return access_key_; }
  const std::string& secret_key() const { return secret_key_; }

  // Path-style: endpoint "/" bucket, then "/" key when given (taken as
  // given: the caller encodes it).
  std::string url(std::string_view bucket, std::string_view key = {}) const {
    std::string out = endpoint_ + "/" + std::string(bucket);
    if (!key.empty()) out += "/" + std::string(key);
    return out;
  }

  // A bucket nobody used before, created empty; its name.
  std::string create_bucket() const {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    const std::string name = "brelto-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
                             std::to_string(random() % 1000000);
    const CurlReply reply = signed_request("PUT", url(name));
    if (reply.status != 200) {
      throw std::runtime_error("creating the bucket " + name + " failed with " + std::to_string(reply.status) +
                               ": " + reply.body);
    }
    return name;
  }

  // curl's Signature Version 4 for this store, with the body's SHA-256
  // sent (and signed) as x-amz-content-sha256; `secret` instead of the
  // real secret key when given. curl signs every header it sends.
  std::vector<std::string> signing_arguments(std::string_view body,
                                             std::optional<std::string_view> secret = std::nullopt) const {
    return {"--aws-sigv4", "aws:amz:" + region_ + ":s3", "--user",
            access_key_ + ":" + std::string(secret ? *secret : std::string_view(secret_key_)), "-H",
            "x-amz-content-sha256: " + sha256_hex(body)};
  }

  // A signed request; a PUT sends `body` (a PUT of the bucket's URL
  // creates the bucket). `extra` goes before the URL.
  CurlReply signed_request(std::string_view method, const std::string& target, std::string_view body = {},
                           const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> arguments = signing_arguments(body);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // Even an empty PUT goes as an upload: it then carries its
    // Content-Length, without which the store answers 411.
    const bool sends_body = method == "PUT";
    if (method == "HEAD") {
      arguments.push_back("-I");
    } else {
      arguments.push_back("-X");
      arguments.push_back(std::string(method));
    }
    arguments.push_back(target);
    return sends_body ? run_curl(arguments, body) : run_curl(arguments);
  }

 private:
  static std::filesystem::path cluster_file() {
    if (const char* named = std::getenv(kFileVariable); named != nullptr && *named != '\0') return named;
    std::error_code ec;
    const auto binary = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "s3-cluster/cluster.env";
    return binary.parent_path() / "s3-cluster" / "cluster.env";
  }

  std::string endpoint_;
  std::string region_;
  std::string access_key_;
  std::string secret_key_;
};

}  // namespace brelto::test_support
