// The note cache and the keyword search on generated vaults, each figure
// beside a plain tool timed in the same run:
//
//   vault_cache_bench [--sizes medium,large,huge] [--seed N] [--repeat N] [--vaults DIR]
//
// For each vault, with a warm page cache and a cache folder of its own:
//   - a warm scan that finds nothing changed, beside find -printf of every
//     note's time and size; it must read no note and write nothing;
//   - warm scans after k notes changed, with the number of notes they read;
//   - a full scan from an empty cache, beside cat of every note;
//   - the index build, then a search from the warm index for a word some
//     notes hold, beside rg -i -F -l for it; and the cost of one search per
//     size;
//   - the peak memory of a full scan and index build in a fresh process,
//     beside the vault's size on disk.
// It prints the figures; it judges none of them, but fails when a scan lists
// no note or a search finds nothing, since its figures would then mean
// nothing.

#include <fmt/core.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/paths.hpp"
#include "platform/process.hpp"
#include "search/search_vault_notes.hpp"
#include "search_index/search_index.hpp"
#include "support/bench_options.hpp"
#include "support/bench_vaults.hpp"
#include "support/plain_tools.hpp"
#include "support/search_words.hpp"
#include "support/vault_files.hpp"
#include "vault/cache/cache_root.hpp"
#include "vault/cache/cached_scan.hpp"
#include "vault/cache/changed_note_read.hpp"
#include "vault/cache/vault_cache_path.hpp"

namespace {

namespace fs = std::filesystem;
using brelto::bench::best_seconds;
using brelto::bench::notes_of;
using brelto::bench::touch_note;
using brelto::bench::tree_bytes;
using brelto::bench::times_of;

constexpr std::string_view kPeakMemoryChild = "--peak-memory-of";

void report(std::string_view what, double seconds, std::string_view beside) {
  fmt::print("  {:<52} {:>9.4f} s  {}\n", what, seconds, beside);
}

// In a fresh process: a full scan and an index build, then the peak
// resident size in KiB on stdout.
int peak_memory_child(const fs::path& vault) {
  auto scanned = brelto::vault::cache::scan_vault_with_cache(vault);
  auto index = brelto::search_index::load_search_index(brelto::vault::cache::cache_root_dir(), vault, true);
  if (!scanned || !index) return 1;
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  fmt::print("{}\n", usage.ru_maxrss);
  return 0;
}

std::optional<long> peak_memory_kib(const fs::path& vault, const fs::path& cache) {
  auto self = brelto::platform::resolve_known_folders().executable;
  if (!self) return std::nullopt;
  brelto::platform::ProcessOptions child;
  child.argv = {self->string(), std::string(kPeakMemoryChild), vault.string()};
  child.env_changes = {{"brelto_cache_dir", cache.string()}};
  auto ran = brelto::platform::run_to_completion(child);
  if (!ran || !ran->status.success()) return std::nullopt;
  return std::strtol(ran->stdout_text.c_str(), nullptr, 10);
}

bool bench_vault(const brelto::bench::BenchOptions& options, brelto::gen_vault::VaultSize size) {
  auto vault_or = brelto::bench::ensure_vault(options.vaults, size, options.seed);
  if (!vault_or) {
    fmt::print(stderr, "vault_cache_bench: {}\n", vault_or.error());
    return false;
  }
  // The benchmark edits notes; it works on a copy so the kept vault stays
  // as generated.
  const fs::path root = options.vaults / fmt::format("{}-cache-bench", brelto::gen_vault::vault_size_name(size));
  const fs::path vault = root / "vault";
  const fs::path cache = root / "cache";
  fs::remove_all(root);
  fs::create_directories(cache);
  fs::copy(vault_or->folder, vault, fs::copy_options::recursive);
  ::setenv("brelto_cache_dir", cache.c_str(), 1);

  const auto notes = notes_of(vault);
  fmt::print("\n{} vault, seed {}: {} notes, {:.1f} MB on disk\n", brelto::gen_vault::vault_size_name(size),
             options.seed, notes.size(), static_cast<double>(tree_bytes(vault)) / 1e6);

  using brelto::vault::cache::note_reads_for_testing;
  using brelto::vault::cache::scan_vault_with_cache;
  const fs::path cache_file = brelto::vault::cache::vault_cache_path(vault);
  auto scan = [&] {
    auto entries = scan_vault_with_cache(vault);
    if (!entries) fmt::print(stderr, "vault_cache_bench: {}\n", entries.error());
    if (entries && entries->empty()) fmt::print(stderr, "vault_cache_bench: the scan listed no notes\n");
    return entries.has_value() && !entries->empty();
  };

  // Full scan from an empty cache, beside cat.
  std::size_t cat_files = 0;
  auto cat = [&] {
    auto files = brelto::bench::cat_markdown_files(vault);
    if (!files) fmt::print(stderr, "vault_cache_bench: {}\n", files.error());
    cat_files = files.value_or(0);
    return files.has_value();
  };
  auto full = [&] {
    fs::remove(cache_file);
    return scan();
  };
  if (!cat() || !full()) return false;  // warm the page cache
  const auto cat_time = best_seconds(options.repeat, cat);
  const auto full_time = best_seconds(options.repeat, full);
  if (!cat_time || !full_time) return false;
  report("find + cat of every .md file", *cat_time, fmt::format("({} files)", cat_files));
  report("full scan from an empty cache", *full_time, times_of(*full_time, *cat_time) + " the cat time");

  // Warm scan, nothing changed, beside find -printf.
  auto find = [&] {
    auto listed = brelto::bench::find_markdown_stamps(vault);
    if (!listed) fmt::print(stderr, "vault_cache_bench: {}\n", listed.error());
    return listed.has_value();
  };
  const auto written_before = fs::last_write_time(cache_file);
  const auto reads_before = note_reads_for_testing();
  const auto find_time = best_seconds(options.repeat, find);
  const auto warm_time = best_seconds(options.repeat, scan);
  if (!find_time || !warm_time) return false;
  const bool rewritten = fs::last_write_time(cache_file) != written_before;
  report("find -printf '%T@ %s' of every .md file", *find_time, "");
  report("warm scan, nothing changed", *warm_time,
         fmt::format("{} the find time; {} notes read, cache {}", times_of(*warm_time, *find_time),
                     note_reads_for_testing() - reads_before, rewritten ? "REWRITTEN" : "not written"));

  // Warm scans after k changed notes.
  for (std::size_t k : {std::size_t{1}, std::size_t{10}, std::size_t{100}}) {
    if (k > notes.size()) break;
    std::uint64_t reads = 0;
    auto changed = [&] {
      for (std::size_t i = 0; i < k; ++i) touch_note(notes[(i * 7919) % notes.size()]);
      const auto before = note_reads_for_testing();
      const bool ok = scan();
      reads = note_reads_for_testing() - before;
      return ok;
    };
    const auto changed_time = best_seconds(options.repeat, changed);
    if (!changed_time) return false;
    report(fmt::format("warm scan after {} changed note{}", k, k == 1 ? "" : "s"), *changed_time,
           fmt::format("{} notes read", reads));
  }

  // The index: built once, then searched from memory.
  const auto before_build = brelto::search_index::search_index_counters();
  std::shared_ptr<const brelto::search_index::SearchIndex> index;
  auto build = [&] {
    fs::remove(brelto::search_index::search_index_path(cache, vault));
    index = brelto::search_index::load_search_index(cache, vault, true);
    return index != nullptr;
  };
  const auto build_time = best_seconds(1, build);
  if (!build_time) {
    fmt::print(stderr, "vault_cache_bench: no search index\n");
    return false;
  }
  const auto indexed = brelto::search_index::search_index_counters().notes_read - before_build.notes_read;
  report("search index build (every note read)", *build_time,
         fmt::format("{} notes read, {:.1f} MB file", indexed,
                     static_cast<double>(fs::file_size(index->index_path)) / 1e6));
  if (indexed == 0) {
    fmt::print(stderr, "vault_cache_bench: the index build read no note\n");
    return false;
  }

  const auto words = brelto::bench::pick_search_words(notes);
  if (!words) {
    fmt::print(stderr, "vault_cache_bench: {}\n", words.error());
    return false;
  }
  {
    brelto::search::SearchRequest request;
    request.vault_path = vault.string();
    request.query = words->present;
    request.hide_gitignored = true;
    std::size_t hits = 0;
    auto search = [&] {
      hits = brelto::search::search_vault_notes(request).results.size();
      return true;
    };
    std::size_t rg_hits = 0;
    auto rg = [&] {
      auto listed = brelto::bench::rg_files_with(vault, words->present);
      if (!listed) fmt::print(stderr, "vault_cache_bench: {}\n", listed.error());
      rg_hits = listed.value_or(0);
      return listed.has_value();
    };
    search();
    const auto rg_time = best_seconds(options.repeat, rg);
    const auto search_time = best_seconds(options.repeat, search);
    if (!rg_time || !search_time) return false;
    const auto stats = brelto::search::last_search_stats();
    if (hits == 0 || rg_hits == 0) {
      fmt::print(stderr, "vault_cache_bench: searching for '{}' found {} notes, rg {} files\n", words->present, hits,
                 rg_hits);
      return false;
    }
    report(fmt::format("rg -i -F -l '{}'", words->present), *rg_time, fmt::format("({} files)", rg_hits));
    report(fmt::format("search_vault '{}' from the warm index", request.query), *search_time,
           fmt::format("{} the rg time; {} results, answered by {}, {} notes read",
                       times_of(*search_time, *rg_time), hits,
                       stats.answered_by == brelto::search::SearchAnswer::index ? "the index" : "a scan",
                       stats.notes_read));
    fmt::print("  {:<52} {:>9.1f} us per 1000 notes\n", "one search, per vault size",
               *search_time * 1e6 / (static_cast<double>(notes.size()) / 1000.0));
  }

  if (auto peak = peak_memory_kib(vault, root / "peak-cache")) {
    fmt::print("  {:<52} {:>9.1f} MB  (vault {:.1f} MB on disk)\n", "peak memory, full scan + index build",
               static_cast<double>(*peak) / 1024.0, static_cast<double>(tree_bytes(vault)) / 1e6);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && argv[1] == kPeakMemoryChild) return peak_memory_child(argv[2]);
  const auto options = brelto::bench::parse_bench_options(argc, argv);
  if (!options) {
    fmt::print(stderr, "vault_cache_bench: {}\n{}\n", options.error(), brelto::bench::bench_usage("vault_cache_bench"));
    return 2;
  }
  fmt::print("vault_cache_bench: note cache and keyword search, best of {} runs, warm page cache\n",
             options->repeat);
  bool ok = true;
  for (const auto size : options->sizes) ok = bench_vault(*options, size) && ok;
  return ok ? 0 : 1;
}
