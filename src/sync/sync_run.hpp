#pragma once
// The page's sync pass and connection test of a vault: each opens the
// vault's backend from its settings afresh, does its work, and answers a
// status record; a failure of the sync layer is a reply with status
// "error", never a failed call.

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "json/record_fields.hpp"

namespace brelto::sync {

struct SyncRunReply {
  std::string status;  // "ok", "conflict" or "error"
  std::string message;
  std::vector<std::string> pulled_files;
  std::vector<std::string> pushed_files;  // conflict copies included
  std::vector<std::string> conflict_files;
};

struct SyncStatusReply {
  std::string status;  // "ok" or "error"
  std::string message;
};

class SyncBackend;

// One pass of the vault (a path already through `normalize_user_path`).
SyncRunReply run_sync_now(const std::filesystem::path& vault);
// The same with a backend already open.
SyncRunReply run_sync_pass(const std::filesystem::path& vault, SyncBackend& backend);

// Fetches the remote manifest without reading it: "connection verified"
// whether or not there is one.
SyncStatusReply test_sync_connection(const std::filesystem::path& vault);
SyncStatusReply check_sync_connection(SyncBackend& backend);

}  // namespace brelto::sync

template <>
struct brelto::json::Record<brelto::sync::SyncRunReply> {
  using R = brelto::sync::SyncRunReply;
  static constexpr std::string_view name = "SyncRunReply";
  static constexpr auto fields =
      std::tuple{field("status", &R::status), field("message", &R::message), field("pulledFiles", &R::pulled_files),
                 field("pushedFiles", &R::pushed_files), field("conflictFiles", &R::conflict_files)};
};

template <>
struct brelto::json::Record<brelto::sync::SyncStatusReply> {
  using R = brelto::sync::SyncStatusReply;
  static constexpr std::string_view name = "SyncStatusReply";
  static constexpr auto fields = std::tuple{field("status", &R::status), field("message", &R::message)};
};
