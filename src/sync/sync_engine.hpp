#pragma once
// One sync pass of a vault folder with its remote: what changed on either
// side since the last pass is carried to the other, deletions travel as
// tombstones, an edit on both sides keeps the local version and saves the
// remote one beside it as a conflict copy.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "sync/sync_backend.hpp"

namespace brelto::sync {

struct SyncOutcome {
  std::string status;  // "ok" or "conflict"
  std::string message;
  std::vector<std::string> pulled;
  std::vector<std::string> pushed;
  std::vector<std::string> conflicts;
  std::vector<std::string> deleted_local;
  std::vector<std::string> deleted_remote;
};

// `now_ms`: the pass's time, milliseconds since the Unix epoch.
SyncResult<SyncOutcome> run_vault_sync(const std::filesystem::path& vault, SyncBackend& backend,
                                       std::uint64_t now_ms);

}  // namespace brelto::sync
