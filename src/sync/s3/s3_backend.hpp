#pragma once
// A bucket of an S3-compatible store as the sync remote: path-style
// addressing, every request signed with AWS Signature Version 4.

#include <chrono>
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

// Built only by `validate_s3_config`, never changed afterwards.
class S3Backend final : public SyncBackend {
 public:
  // Without a trailing '/'; begins with http:// or https://.
  std::string endpoint;
  // "us-east-1" when the settings name none.
  std::string region;
  std::string bucket;
  // Without leading or trailing '/'; may be empty.
  std::string prefix;
  std::string access_key;
  // Exactly as given: neither trimmed nor tested.
  std::string secret_key;
  // The whole of one request.
  std::chrono::milliseconds time_limit{120000};

  std::string_view backend_name() const override { return "s3"; }
  SyncResult<std::optional<RemoteObject>> get_object(std::string_view key) override;
  SyncResult<std::string> put_object(std::string_view key, std::string_view body,
                                     const PutCondition& condition) override;
  SyncResult<void> delete_object(std::string_view key) override;
};

struct AmzTimestamp {
  std::string amz_date;    // "20240305T070809Z"
  std::string date_stamp;  // "20240305"
};

// The time in whole seconds, UTC; a time before 1970 counts as its first
// second.
AmzTimestamp amz_timestamp(std::chrono::system_clock::time_point now);
AmzTimestamp amz_timestamp();

struct SignedS3Request {
  std::string url;
  std::string amz_date;
  std::string authorization;
  std::string content_sha256;
};

// The URL of `key` and the AWS Signature Version 4 headers of one request
// to it (service "s3", no query); sends nothing.
SignedS3Request sign_s3_request(const S3Backend& backend, std::string_view method, std::string_view key,
                                std::string_view content_sha256, const AmzTimestamp& time);

// Checks the settings (endpoint, then bucket, then access key) and builds
// the backend; the secret key is kept as given. Config errors: "S3 endpoint
// must start with http:// or https://", "S3 bucket is empty", "S3 access key
// is empty".
SyncResult<std::unique_ptr<S3Backend>> validate_s3_config(const S3Settings& settings, std::string secret_key);

}  // namespace brelto::sync
