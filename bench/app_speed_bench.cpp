// What users meet: the real executable driven over its channel on generated
// vaults, each figure beside a plain tool (or the app's own figure) timed in
// the same run:
//
//   app_speed_bench [--sizes medium,large,huge] [--seed N] [--repeat N] [--vaults DIR]
//
// For each vault, in a sandbox of its own (HOME, XDG folders, cache folder)
// and with a warm page cache, best of --repeat runs:
//   - the first search of a fresh process whose index file is on disk,
//     beside rg -i -F -l for the same word;
//   - the first search of a fresh process right after its first listing,
//     with no index file yet, beside the app's own full scan;
//   - a warm list_vault that finds nothing changed, beside find -printf of
//     every note's time and size;
//   - a full scan (list_vault in a fresh process, no note cache file),
//     beside rg -uu for a word in no note, which reads every byte;
//   - a warm search (same process, index in memory), beside rg;
//   - list_vault after 1, 10 and 100 changed notes, with the cache file
//     written;
//   - the index and note cache file sizes, and the peak memory of a fresh
//     process after a full scan and index build, beside the vault's text.
// Times run from writing the command line to reading its whole reply line.
// It prints the figures and judges none of them, but it fails when a
// listing lists no note or a search finds nothing: its figures would then
// be of an empty vault.

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/process.hpp"
#include "search_index/search_index.hpp"
#include "support/app_channel.hpp"
#include "support/bench_options.hpp"
#include "support/bench_vaults.hpp"
#include "support/plain_tools.hpp"
#include "support/search_words.hpp"
#include "support/vault_files.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace {

namespace fs = std::filesystem;
using brelto::Result;
using brelto::Status;
using brelto::bench::AppSandbox;
using brelto::bench::AppSession;
using brelto::bench::Json;
using brelto::bench::Reply;
using brelto::fail;

// The shortest of `repeat` figures, each one measured by `run` itself.
template <class Run>
Result<double> best_of(int repeat, Run&& run) {
  double best = 0;
  for (int i = 0; i < repeat; ++i) {
    Result<double> seconds = run();
    if (!seconds) return seconds;
    best = i == 0 ? *seconds : std::min(best, *seconds);
  }
  return best;
}

// The time of one plain-tool run and the number of files it listed.
template <class Tool>
Result<double> timed_tool(Tool&& tool, std::size_t& listed) {
  const auto start = std::chrono::steady_clock::now();
  auto files = tool();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!files) return fail(files.error());
  listed = *files;
  return took.count();
}

std::string megabytes(std::uint64_t bytes) { return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1e6); }

std::uint64_t size_of(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  return error ? 0 : size;
}

struct VaultBench {
  fs::path vault;
  AppSandbox sandbox;
  std::size_t notes = 0;  // .md files outside dot folders
  std::uint64_t text_bytes = 0;  // of Markdown
  std::string word;
  std::string absent_word;
  int repeat = 1;
  fs::path cache_file;
  fs::path index_file;

  void row(std::string_view what, double seconds, std::string_view floor_name, std::optional<double> floor,
           std::string_view note) const {
    const std::string rate = seconds > 0 ? fmt::format("{:.0f}", static_cast<double>(notes) / seconds) : "-";
    const std::string floor_time = floor ? fmt::format("{:.4f} s", *floor) : "";
    const std::string ratio = floor ? brelto::bench::times_of(seconds, *floor) : "";
    fmt::print("  {:<46} {:>9.4f} s {:>10}  {:<40} {:>10} {:>8}  {}\n", what, seconds, rate, floor_name, floor_time,
               ratio, note);
  }

  Result<Reply> list(AppSession& app) const {
    auto reply = app.call("list_vault", Json{{"path", vault.string()}});
    if (!reply) return reply;
    if (!reply->ok.is_array() || reply->ok.empty()) {
      return fail(fmt::format("list_vault listed no notes of {} ({} .md files there)", vault.string(), notes));
    }
    return reply;
  }

  Result<Reply> search(AppSession& app) const {
    auto reply = app.call("search_vault", Json{{"vaultPath", vault.string()}, {"query", word}});
    if (!reply) return reply;
    if (!reply->ok.contains("results") || reply->ok["results"].empty()) {
      return fail(fmt::format("search_vault for '{}' found nothing in {}", word, vault.string()));
    }
    return reply;
  }

  // Starts a fresh app, runs `steps` on it and quits it; `steps` returns the
  // timed figure.
  template <class Steps>
  Result<double> in_fresh_app(Steps&& steps) const {
    auto app = AppSession::start(sandbox);
    if (!app) return fail(app.error());
    Result<double> seconds = steps(*app);
    if (!seconds) return seconds;
    if (auto quit = app->quit(); !quit) return fail(quit.error());
    return seconds;
  }

  Status run() const;
};

Status VaultBench::run() const {
  using brelto::bench::rg_files_with;
  fmt::print("  {:<46} {:>11} {:>10}  {:<40} {:>10} {:>8}  {}\n", "what the user does", "brelto", "notes/s", "floor",
             "", "ratio", "");

  // The first app builds the note cache and the index and exits, as the
  // last session before a launch would.
  std::size_t listed = 0;
  std::size_t found = 0;
  auto setup = in_fresh_app([&](AppSession& app) -> Result<double> {
    if (auto registered = app.register_vault(vault); !registered) return fail(registered.error());
    auto listing = list(app);
    if (!listing) return fail(listing.error());
    listed = listing->ok.size();
    auto searched = search(app);
    if (!searched) return fail(searched.error());
    found = searched->ok["results"].size();
    return 0.0;
  });
  if (!setup) return fail(setup.error());
  if (!fs::exists(cache_file)) return fail(fmt::format("no note cache file at {}", cache_file.string()));
  if (!fs::exists(index_file)) return fail(fmt::format("no index file at {}", index_file.string()));
  fmt::print("  list_vault lists {} notes, search_vault '{}' finds {} (the app's default limit)\n", listed, word,
             found);

  // The floors, each once untimed first, so the vault is in the page cache.
  std::size_t rg_found = 0;
  std::size_t rg_absent = 0;
  auto rg_word = [&] { return timed_tool([&] { return rg_files_with(vault, word); }, rg_found); };
  auto rg_every_byte = [&](std::vector<std::string> flags) {
    return [&, flags] { return timed_tool([&] { return rg_files_with(vault, absent_word, flags); }, rg_absent); };
  };
  auto find_stamps = [&]() -> Result<double> {
    const auto start = std::chrono::steady_clock::now();
    if (auto found_all = brelto::bench::find_markdown_stamps(vault); !found_all) return fail(found_all.error());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  if (auto warm = rg_every_byte({"-uu"})(); !warm) return fail(warm.error());
  if (rg_absent != 0) return fail(fmt::format("'{}' is in {} files; the absent-word floor needs a word in none",
                                              absent_word, rg_absent));
  auto rg_time = rg_word().and_then([&](double) { return best_of(repeat, rg_word); });
  auto rg_all_time = best_of(repeat, rg_every_byte({"-uu"}));
  auto rg_one_thread_time = best_of(repeat, rg_every_byte({"-uu", "-j1"}));
  auto find_time = find_stamps().and_then([&](double) { return best_of(repeat, find_stamps); });
  for (const auto* floor : {&rg_time, &rg_all_time, &rg_one_thread_time, &find_time}) {
    if (!*floor) return fail(floor->error());
  }
  if (rg_found == 0) return fail(fmt::format("rg finds '{}' in no file", word));
  const std::string rg_name = fmt::format("rg -i -F -l {}", word);

  // First search after launch, the index file on disk.
  auto launch_search = best_of(repeat, [&] {
    return in_fresh_app([&](AppSession& app) { return search(app).map([](const Reply& r) { return r.seconds; }); });
  });
  if (!launch_search) return fail(launch_search.error());

  // Full scan: a fresh app, no note cache file.
  auto full_scan = best_of(repeat, [&] {
    return in_fresh_app([&](AppSession& app) {
      fs::remove(cache_file);
      return list(app).map([](const Reply& r) { return r.seconds; });
    });
  });
  if (!full_scan) return fail(full_scan.error());

  // First search with no index file yet, right after the first listing.
  auto first_search = best_of(repeat, [&] {
    return in_fresh_app([&](AppSession& app) -> Result<double> {
      if (auto listing = list(app); !listing) return fail(listing.error());
      fs::remove(index_file);
      return search(app).map([](const Reply& r) { return r.seconds; });
    });
  });
  if (!first_search) return fail(first_search.error());

  row("first search after launch, index on disk", *launch_search, rg_name, *rg_time,
      fmt::format("rg: {} files", rg_found));
  row("first search, no index yet, after 1st listing", *first_search, "brelto's full scan (below)", *full_scan, "");

  // One app for the warm figures.
  auto app = AppSession::start(sandbox);
  if (!app) return fail(app.error());
  auto warm_listing = list(*app);
  if (!warm_listing) return fail(warm_listing.error());
  const auto cache_written = fs::last_write_time(cache_file);
  auto warm_list = best_of(repeat, [&] { return list(*app).map([](const Reply& r) { return r.seconds; }); });
  if (!warm_list) return fail(warm_list.error());
  row("warm list_vault, nothing changed", *warm_list, "find -name '*.md' -printf '%T@ %s'", *find_time,
      fmt::format("reply {}, cache file {}", megabytes(warm_listing->bytes),
                  fs::last_write_time(cache_file) == cache_written ? "not written" : "REWRITTEN"));
  row("full scan, empty cache", *full_scan, fmt::format("rg -uu -F -l {}", absent_word), *rg_all_time,
      fmt::format("rg -j1: {:.4f} s, {}", *rg_one_thread_time,
                  brelto::bench::times_of(*full_scan, *rg_one_thread_time)));

  if (auto loaded = search(*app); !loaded) return fail(loaded.error());
  auto warm_search = best_of(repeat, [&] { return search(*app).map([](const Reply& r) { return r.seconds; }); });
  if (!warm_search) return fail(warm_search.error());
  row("warm search, index in memory", *warm_search, rg_name, *rg_time, "");

  const auto note_files = brelto::bench::notes_of(vault);
  for (std::size_t k : {std::size_t{1}, std::size_t{10}, std::size_t{100}}) {
    if (k > note_files.size()) break;
    bool rewritten = true;
    auto changed = best_of(repeat, [&]() -> Result<double> {
      for (std::size_t i = 0; i < k; ++i) brelto::bench::touch_note(note_files[(i * 7919) % note_files.size()]);
      const auto before = fs::last_write_time(cache_file);
      auto listing = list(*app);
      if (!listing) return fail(listing.error());
      rewritten = rewritten && fs::last_write_time(cache_file) != before;
      return listing->seconds;
    });
    if (!changed) return fail(changed.error());
    row(fmt::format("list_vault after {} changed note{}", k, k == 1 ? "" : "s"), *changed, "-", std::nullopt,
        rewritten ? fmt::format("cache file written, {}", megabytes(size_of(cache_file)))
                  : std::string("cache file not written every time"));
  }
  if (auto quit = app->quit(); !quit) return fail(quit.error());

  // Peak memory of a fresh app after a full scan and an index build.
  std::uint64_t peak_kib = 0;
  auto peak = in_fresh_app([&](AppSession& fresh) -> Result<double> {
    fs::remove(cache_file);
    fs::remove(index_file);
    if (auto listing = list(fresh); !listing) return fail(listing.error());
    if (auto searched = search(fresh); !searched) return fail(searched.error());
    auto kib = fresh.peak_memory_kib();
    if (!kib) return fail(kib.error());
    peak_kib = *kib;
    return 0.0;
  });
  if (!peak) return fail(peak.error());
  const auto beside_text = [&](std::uint64_t bytes) {
    return fmt::format("{:>9}  {:.2f}x the Markdown", megabytes(bytes),
                       static_cast<double>(bytes) / static_cast<double>(text_bytes));
  };
  fmt::print("  {:<46} {}\n", "index file", beside_text(size_of(index_file)));
  fmt::print("  {:<46} {}\n", "note cache file", beside_text(size_of(cache_file)));
  fmt::print("  {:<46} {}\n", "peak memory (VmHWM), full scan + index build", beside_text(peak_kib * 1024));
  fmt::print("  {:<46} {:>9}\n", "Markdown text", megabytes(text_bytes));
  return {};
}

Status bench_vault(const brelto::bench::BenchOptions& options, brelto::gen_vault::VaultSize size) {
  auto kept = brelto::bench::ensure_vault(options.vaults, size, options.seed);
  if (!kept) return fail(kept.error());
  const auto size_name = brelto::gen_vault::vault_size_name(size);
  // The benchmark edits notes; it works on a copy so the kept vault stays as
  // generated.
  const fs::path root = options.vaults / fmt::format("{}-app-bench", size_name);
  std::error_code error;
  fs::remove_all(root, error);
  if (!error) fs::create_directories(root, error);
  if (!error) fs::copy(kept->folder, root / "vault", fs::copy_options::recursive, error);
  if (error) return fail(fmt::format("cannot copy the vault to {}: {}", root.string(), error.message()));
  auto sandbox = AppSandbox::create(root / "app");
  if (!sandbox) return fail(sandbox.error());

  VaultBench bench;
  bench.vault = root / "vault";
  bench.sandbox = *sandbox;
  bench.repeat = options.repeat;
  const auto note_files = brelto::bench::notes_of(bench.vault);
  bench.notes = note_files.size();
  bench.text_bytes = kept->summary.markdown_bytes;
  auto words = brelto::bench::pick_search_words(note_files);
  if (!words) return fail(words.error());
  bench.word = words->present;
  bench.absent_word = words->absent;
  // The note cache and index paths are worked out from this variable.
  ::setenv("brelto_cache_dir", sandbox->cache().c_str(), 1);
  bench.cache_file = brelto::vault::cache::vault_cache_path(bench.vault);
  bench.index_file = brelto::search_index::search_index_path(sandbox->cache(), bench.vault);

  const auto& summary = kept->summary;
  fmt::print("\n{} vault, seed {} ({}): {} notes, {} of Markdown, {} on disk\n", size_name, options.seed,
             kept->reused ? "reused" : "written now", bench.notes, megabytes(summary.markdown_bytes),
             megabytes(summary.total_bytes));
  fmt::print("  {}; search word '{}' (in {} of {} notes sampled)\n", bench.vault.string(), bench.word,
             words->holders, words->sampled);
  return bench.run();
}

}  // namespace

int main(int argc, char** argv) {
  brelto::platform::ignore_sigpipe_process_wide();
  const auto options = brelto::bench::parse_bench_options(argc, argv);
  if (!options) {
    fmt::print(stderr, "app_speed_bench: {}\n{}\n", options.error(), brelto::bench::bench_usage("app_speed_bench"));
    return 2;
  }
  fmt::print("app_speed_bench: the app over its channel, best of {} runs, warm page cache\n", options->repeat);
  bool ok = true;
  for (const auto size : options->sizes) {
    if (auto ran = bench_vault(*options, size); !ran) {
      fmt::print(stderr, "app_speed_bench: FAILED on the {} vault: {}\n", brelto::gen_vault::vault_size_name(size),
                 ran.error());
      ok = false;
    }
  }
  return ok ? 0 : 1;
}
