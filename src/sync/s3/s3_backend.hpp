#pragma once
// A bucket of an S3-compatible store as the sync remote: path-style
// addressing, every request signed with AWS Signature Version 4.

#include <memory>
#include <string>
#include <string_view>

#include "sync/sync_backend.hpp"

namespace brelto::sync {

struct S3Settings {
  std::string endpoint;
  std::string region;
  std::string bucket;
  std::string prefix;
  std::string access_key;
};

class S3Backend;

// Checks the settings (endpoint, then bucket, then access key) and builds
// the backend; the secret key is kept as given. Config errors: "S3 endpoint
// must start with http:// or https://", "S3 bucket is empty", "S3 access key
// is empty".
SyncResult<std::unique_ptr<S3Backend>> validate_s3_config(const S3Settings& settings, std::string secret_key);

}  // namespace brelto::sync
