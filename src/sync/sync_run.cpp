/*
 * Runs one sync pass or a connection check for a vault and turns every outcome into a reply
 * record. run_sync_now and test_sync_connection open the backend and hand it to run_sync_pass or
 * check_sync_connection, so a backend that cannot be opened and a pass that fails both come back
 * as status "error" with the failure's text as the message.
 */
#include "sync/sync_run.hpp"

#include <chrono>
#include <cstdint>
#include <utility>

#include "sync/sync_config.hpp"
#include "sync/sync_engine.hpp"

namespace brelto::sync {

namespace {

std::uint64_t now_in_milliseconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
  // A clock set before the epoch gives a negative count, which is clamped to zero so the cast to
  // unsigned cannot wrap.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

}  // namespace

SyncRunReply run_sync_now(const std::filesystem::path& vault) {
  auto backend = open_sync_backend(vault);
  if (!backend) return {"error", std::move(backend).error(), {}, {}, {}};
  return run_sync_pass(vault, **backend);
}

SyncRunReply run_sync_pass(const std::filesystem::path& vault, SyncBackend& backend) {
  auto outcome = run_vault_sync(vault, backend, now_in_milliseconds());
  if (!outcome) return {"error", outcome.error().display(), {}, {}, {}};
  // The outcome's deleted_local and deleted_remote lists are dropped here: the reply carries only
  // the pulled, pushed and conflict paths.
  return {std::move(outcome->status), std::move(outcome->message), std::move(outcome->pulled),
          std::move(outcome->pushed), std::move(outcome->conflicts)};
}

SyncStatusReply test_sync_connection(const std::filesystem::path& vault) {
  auto backend = open_sync_backend(vault);
  if (!backend) return {"error", std::move(backend).error()};
  return check_sync_connection(**backend);
}

SyncStatusReply check_sync_connection(SyncBackend& backend) {
  // Only whether the remote answers counts: the manifest is not read.
  auto manifest = backend.get_object("manifest.json");
  if (!manifest) return {"error", manifest.error().display()};
  return {"ok", "connection verified"};
}

}  // namespace brelto::sync
