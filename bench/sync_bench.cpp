// Sync of a generated vault with a real WebDAV server (Apache) and a real
// S3 store (one-node radosgw), both on 127.0.0.1, each figure beside
// `rclone copy` of the same folder to the same server in the same run:
//
//   sync_bench [--sizes medium] [--seed N] [--repeat N] [--vaults DIR]
//
// For each store and vault (medium, about 3,000 notes, unless --sizes says
// otherwise):
//   - the first sync into an empty remote folder, with the requests it made;
//   - a second sync with nothing changed, with the requests it made;
//   - rclone copy into an empty folder of the same server, then again with
//     nothing changed.
// The requests are counted by the store operation (GET, PUT, DELETE) and,
// for WebDAV, the MKCOLs each PUT sends before it. Nothing is judged; the
// bench fails when a pass fails or syncs no file.
//
// Debian's rclone spaces its WebDAV calls at least 10 ms apart, over all
// its transfers together (about 30 ms a file here), and has no setting
// for it: its WebDAV figures are mostly that pause.

#include <fmt/core.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.hpp"
#include "support/bench_options.hpp"
#include "support/bench_vaults.hpp"
#include "support/s3_test_cluster.hpp"
#include "support/temp_folder.hpp"
#include "support/webdav_server.hpp"
#include "sync/s3/s3_backend.hpp"
#include "sync/sync_engine.hpp"
#include "sync/webdav/webdav_backend.hpp"

namespace {

namespace fs = std::filesystem;
using brelto::bench::best_seconds;
using brelto::bench::times_of;
namespace sync = brelto::sync;

// The store operations a pass asks for, and the HTTP requests they cost.
class CountingBackend final : public sync::SyncBackend {
 public:
  CountingBackend(sync::SyncBackend& inner, std::size_t prefix_segments, bool makes_collections)
      : inner_(inner), prefix_segments_(prefix_segments), makes_collections_(makes_collections) {}

  std::string_view backend_name() const override { return inner_.backend_name(); }
  sync::SyncResult<std::optional<sync::RemoteObject>> get_object(std::string_view key) override {
    ++gets;
    return inner_.get_object(key);
  }
  sync::SyncResult<std::string> put_object(std::string_view key, std::string_view body,
                                           const sync::PutCondition& condition) override {
    ++puts;
    if (makes_collections_) {
      mkcols += prefix_segments_;
      for (char c : key) mkcols += c == '/' ? 1 : 0;
    }
    return inner_.put_object(key, body, condition);
  }
  sync::SyncResult<void> delete_object(std::string_view key) override {
    ++deletes;
    return inner_.delete_object(key);
  }

  std::string requests() const {
    const std::size_t total = gets + puts + deletes + mkcols;
    return makes_collections_ ? fmt::format("{} requests: {} GET, {} PUT, {} MKCOL, {} DELETE", total, gets, puts,
                                            mkcols, deletes)
                              : fmt::format("{} requests: {} GET, {} PUT, {} DELETE", total, gets, puts, deletes);
  }
  void reset() { gets = puts = deletes = mkcols = 0; }

  std::size_t gets = 0, puts = 0, deletes = 0, mkcols = 0;

 private:
  sync::SyncBackend& inner_;
  std::size_t prefix_segments_;
  bool makes_collections_;
};

void report(std::string_view what, double seconds, std::string_view beside) {
  fmt::print("  {:<44} {:>9.3f} s  {}\n", what, seconds, beside);
}

std::uint64_t now_ms() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
}

// A copy of the kept vault that a pass may write its state into.
bool fresh_copy(const fs::path& kept, const fs::path& copy) {
  std::error_code ec;
  fs::remove_all(copy, ec);
  fs::copy(kept, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) fmt::print(stderr, "cannot copy {} to {}: {}\n", kept.string(), copy.string(), ec.message());
  return !ec;
}

bool rclone_copy(const fs::path& vault, const std::string& target,
                 const std::vector<std::pair<std::string, std::optional<std::string>>>& env) {
  brelto::platform::ProcessOptions invocation;
  invocation.argv = {"rclone", "copy", vault.string(), target, "--exclude", "/.brelto-sync/**", "--transfers", "8"};
  invocation.env_changes = env;
  auto ran = brelto::platform::run_to_completion(invocation);
  if (!ran || !ran->status.success()) {
    fmt::print(stderr, "rclone copy failed: {}\n", ran ? ran->stderr_text : ran.error());
    return false;
  }
  return true;
}

struct StoreRun {
  std::string name;
  // A backend for the remote folder `folder` (fresh for each first sync).
  std::function<std::unique_ptr<sync::SyncBackend>(const std::string& folder)> open;
  bool makes_collections = false;
  std::function<std::string(const std::string& folder)> rclone_target;
  std::vector<std::pair<std::string, std::optional<std::string>>> rclone_env;
};

bool bench_store(const StoreRun& store, const fs::path& kept, const fs::path& work, int repeat) {
  fmt::print("{}\n", store.name);
  const fs::path vault = work / "vault";
  int round = 0;
  std::string first_requests;
  std::size_t pushed = 0;
  std::unique_ptr<sync::SyncBackend> last;
  std::string last_folder;
  auto first = best_seconds(repeat, [&] {
    if (!fresh_copy(kept, vault)) return false;
    last_folder = fmt::format("brelto-{}", ++round);
    last = store.open(last_folder);
    if (!last) return false;
    CountingBackend counted(*last, 1, store.makes_collections);
    auto outcome = sync::run_vault_sync(vault, counted, now_ms());
    if (!outcome) {
      fmt::print(stderr, "first sync failed: {}\n", outcome.error().display());
      return false;
    }
    pushed = outcome->pushed.size();
    first_requests = counted.requests();
    return pushed > 0;
  });
  if (!first) return false;

  std::string second_requests;
  auto second = best_seconds(repeat, [&] {
    CountingBackend counted(*last, 1, store.makes_collections);
    auto outcome = sync::run_vault_sync(vault, counted, now_ms());
    if (!outcome) {
      fmt::print(stderr, "second sync failed: {}\n", outcome.error().display());
      return false;
    }
    if (!outcome->pushed.empty() || !outcome->pulled.empty()) {
      fmt::print(stderr, "second sync moved {} files\n", outcome->pushed.size() + outcome->pulled.size());
      return false;
    }
    second_requests = counted.requests();
    return true;
  });
  if (!second) return false;

  int rclone_round = 0;
  std::string rclone_folder;
  auto rclone_first = best_seconds(repeat, [&] {
    rclone_folder = fmt::format("rclone-{}", ++rclone_round);
    return rclone_copy(kept, store.rclone_target(rclone_folder), store.rclone_env);
  });
  auto rclone_again =
      best_seconds(repeat, [&] { return rclone_copy(kept, store.rclone_target(rclone_folder), store.rclone_env); });

  report(fmt::format("first sync ({} files pushed)", pushed), *first,
         rclone_first ? times_of(*first, *rclone_first) + " of rclone copy" : "rclone failed");
  fmt::print("    {}\n", first_requests);
  report("second sync, nothing changed", *second,
         rclone_again ? times_of(*second, *rclone_again) + " of rclone copy again" : "rclone failed");
  fmt::print("    {}\n", second_requests);
  if (rclone_first) report("rclone copy into an empty folder", *rclone_first, "");
  if (rclone_again) report("rclone copy again, nothing changed", *rclone_again, "");
  return true;
}

int run_bench(int argc, char** argv) {
  bool sizes_given = false;
  for (int i = 1; i < argc; ++i) sizes_given = sizes_given || std::string_view(argv[i]) == "--sizes";
  auto options = brelto::bench::parse_bench_options(argc, argv);
  if (!options) {
    fmt::print(stderr, "{}\n{}\n", options.error(), brelto::bench::bench_usage("sync_bench"));
    return 2;
  }
  if (!sizes_given) options->sizes = {brelto::gen_vault::VaultSize::Medium};

  brelto::test_support::TempFolder work("brelto-sync-bench");
  brelto::test_support::WebDavServer dav;

  // The S3 store of the tests, started here for this run.
  const fs::path cluster_dir = work.path() / "s3-cluster";
  brelto::platform::ProcessOptions start;
  start.argv = {"bash", BRELTO_S3_CLUSTER_SCRIPT, "start", cluster_dir.string()};
  auto started = brelto::platform::run_to_completion(start);
  if (!started || !started->status.success()) {
    fmt::print(stderr, "the S3 store did not start: {}\n", started ? started->stderr_text : started.error());
    return 1;
  }
  struct StopCluster {
    fs::path dir;
    ~StopCluster() {
      brelto::platform::ProcessOptions stop;
      stop.argv = {"bash", BRELTO_S3_CLUSTER_SCRIPT, "stop", dir.string()};
      (void)brelto::platform::run_to_completion(stop);
    }
  } stop_cluster{cluster_dir};
  ::setenv("BRELTO_S3_CLUSTER", (cluster_dir / "cluster.env").c_str(), 1);
  brelto::test_support::S3TestCluster cluster;
  const std::string bucket = cluster.create_bucket();
  const std::string rclone_bucket = cluster.create_bucket();

  const std::vector<std::pair<std::string, std::optional<std::string>>> rclone_base = {
      {"RCLONE_CONFIG", (work.path() / "rclone.conf").string()},
      {"RCLONE_CONFIG_BENCHDAV_TYPE", "webdav"},
      {"RCLONE_CONFIG_BENCHDAV_URL", dav.url(false)},
      {"RCLONE_CONFIG_BENCHDAV_VENDOR", "other"},
      {"RCLONE_CONFIG_BENCHS3_TYPE", "s3"},
      {"RCLONE_CONFIG_BENCHS3_PROVIDER", "Ceph"},
      {"RCLONE_CONFIG_BENCHS3_ENDPOINT", cluster.endpoint()},
      {"RCLONE_CONFIG_BENCHS3_REGION", cluster.region()},
      {"RCLONE_CONFIG_BENCHS3_ACCESS_KEY_ID", cluster.access_key()},
      {"RCLONE_CONFIG_BENCHS3_SECRET_ACCESS_KEY", cluster.secret_key()},
      {"RCLONE_CONFIG_BENCHS3_FORCE_PATH_STYLE", "true"},
      // The store speaks plain http; a CA bundle named for other tools only
      // makes rclone's S3 client fail.
      {"AWS_CA_BUNDLE", std::nullopt},
  };

  std::vector<StoreRun> stores;
  stores.push_back({"WebDAV (Apache mod_dav)",
                    [&](const std::string& folder) -> std::unique_ptr<sync::SyncBackend> {
                      auto backend = sync::validate_webdav_config({dav.url(false), folder, ""}, "");
                      if (!backend) return nullptr;
                      return std::move(*backend);
                    },
                    true, [&](const std::string& folder) { return "benchdav:" + folder; }, rclone_base});
  stores.push_back({"S3 (radosgw)",
                    [&](const std::string& folder) -> std::unique_ptr<sync::SyncBackend> {
                      sync::S3Settings settings{cluster.endpoint(), cluster.region(), bucket, folder,
                                                cluster.access_key()};
                      auto backend = sync::validate_s3_config(settings, cluster.secret_key());
                      if (!backend) return nullptr;
                      return std::move(*backend);
                    },
                    false, [&](const std::string& folder) { return "benchs3:" + rclone_bucket + "/" + folder; },
                    rclone_base});

  const fs::path root = options->vaults;
  for (auto size : options->sizes) {
    auto kept = brelto::bench::ensure_vault(root, size, options->seed);
    if (!kept) {
      fmt::print(stderr, "{}\n", kept.error());
      return 1;
    }
    fmt::print("{} vault: {} notes ({})\n", brelto::gen_vault::vault_size_name(size), kept->summary.markdown_files,
               kept->reused ? "kept from an earlier run" : "written now");
    for (const auto& store : stores) {
      if (!bench_store(store, kept->folder, work.path(), options->repeat)) return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return run_bench(argc, argv); }
