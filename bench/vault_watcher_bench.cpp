// The vault watcher under a burst of changes on generated vaults, beside a
// plain inotify reader timed in the same run:
//
//   vault_watcher_bench [--sizes medium,large,huge] [--seed N] [--repeat N] [--vaults DIR]
//
// For each vault (a copy of the kept one), the watcher is started as the
// page starts it, then 10,000 notes (every note of a smaller vault) are
// appended to, one after another. It reports:
//   - the time from the last change to the "vault-changed" event that names
//     it, beside the time a plain reader (one inotify instance, every folder
//     watched, nothing done per event) takes to read the same change;
//   - the events the page got and the raw inotify events of the burst;
//   - the watcher's memory: its watch count, the resident size it added
//     when it started and after the burst.
// It judges none of the figures; it fails when an event never comes.

#include <fmt/core.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/host.hpp"
#include "support/bench_options.hpp"
#include "support/bench_vaults.hpp"
#include "support/vault_files.hpp"
#include "vault_watcher/vault_watcher.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBurst = 10000;
constexpr auto kEventDeadline = std::chrono::minutes(5);

// The resident size of this process, in KiB.
std::uint64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
  }
  return 0;
}

// What the page would get: the events, counted, and the moment a wanted
// path was first named.
class CountingApp final : public brelto::platform::AppHandle {
 public:
  const brelto::platform::StateRegistry& states() const override { return states_; }
  brelto::platform::Runtime& runtime() override { throw std::logic_error("no runtime in the benchmark"); }
  const brelto::platform::KnownFolders& paths() const override { return paths_; }
  const brelto::platform::AppContext& context() const override { return context_; }
  brelto::platform::AssetScope& asset_scope() override { return asset_scope_; }
  std::shared_ptr<brelto::platform::Window> window(std::string_view) override { return nullptr; }
  std::vector<std::string> window_labels() override { return {}; }
  brelto::Status emit_to(std::string_view, std::string_view, std::string_view) override { return {}; }
  brelto::Status emit_all(std::string_view, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    ++events_;
    if (!wanted_.empty() && !seen_at_ && payload.find(wanted_) != std::string_view::npos) {
      seen_at_ = Clock::now();
      changed_.notify_all();
    }
    return {};
  }
  brelto::Status add_plugin(brelto::platform::Plugin) override { return {}; }
  std::vector<std::string> plugin_names() const override { return {}; }
  brelto::Status register_deep_link_schemes(const std::vector<std::string>&) override { return {}; }
  void exit(int) override {}
  void restart() override {}

  void want(std::string text) {
    std::lock_guard lock(mutex_);
    wanted_ = std::move(text);
    seen_at_.reset();
  }
  std::optional<Clock::time_point> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kEventDeadline, [&] { return seen_at_.has_value(); });
    return seen_at_;
  }
  std::uint64_t events() {
    std::lock_guard lock(mutex_);
    return events_;
  }

 private:
  brelto::platform::StateRegistry states_;
  brelto::platform::KnownFolders paths_;
  brelto::platform::AppContext context_;
  brelto::platform::AssetScope asset_scope_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t events_ = 0;
  std::string wanted_;
  std::optional<Clock::time_point> seen_at_;
};

// The yardstick: one inotify instance on every folder (links not
// followed), a thread that only counts what it reads and notes when a
// wanted name in a wanted folder first comes.
class PlainReader {
 public:
  explicit PlainReader(const fs::path& root)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), wake_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    constexpr std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO;
    auto add = [&](const fs::path& folder) {
      const int wd = ::inotify_add_watch(fd_, folder.c_str(), mask | IN_ONLYDIR | IN_DONT_FOLLOW);
      if (wd >= 0) folders_.emplace_back(wd, folder);
    };
    add(root);
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
      if (it->is_directory() && !it->is_symlink()) add(it->path());
    }
    std::sort(folders_.begin(), folders_.end());
    thread_ = std::thread([this] { run(); });
  }
  ~PlainReader() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    thread_.join();
    ::close(fd_);
    ::close(wake_);
  }

  void want(const fs::path& file) {
    std::lock_guard lock(mutex_);
    wanted_folder_ = file.parent_path();
    wanted_name_ = file.filename().string();
    wanted_wd_ = -1;
    for (const auto& [wd, folder] : folders_) {
      if (folder == wanted_folder_) wanted_wd_ = wd;
    }
    seen_at_.reset();
  }
  std::optional<Clock::time_point> wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, kEventDeadline, [&] { return seen_at_.has_value(); });
    return seen_at_;
  }
  std::uint64_t events() const { return events_.load(); }
  std::size_t watches() const { return folders_.size(); }

 private:
  void run() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    std::vector<char> buffer(256 * 1024);
    for (;;) {
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents != 0) return;
      for (;;) {
        const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
        if (got <= 0) break;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
          at += sizeof(inotify_event) + event->len;
          events_.fetch_add(1);
          std::lock_guard lock(mutex_);
          if (!seen_at_ && event->wd == wanted_wd_ && event->len != 0 && wanted_name_ == event->name) {
            seen_at_ = Clock::now();
            changed_.notify_all();
          }
        }
      }
    }
  }

  int fd_;
  int wake_;
  std::vector<std::pair<int, fs::path>> folders_;
  std::thread thread_;
  std::atomic<std::uint64_t> events_{0};
  std::mutex mutex_;
  std::condition_variable changed_;
  fs::path wanted_folder_;
  std::string wanted_name_;
  int wanted_wd_ = -1;
  std::optional<Clock::time_point> seen_at_;
};

double seconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

struct BurstFigures {
  double watcher_lag = 0;
  double plain_lag = 0;
  double write_seconds = 0;
  std::uint64_t page_events = 0;
  std::uint64_t raw_events = 0;
  std::size_t watches = 0;
  std::size_t plain_watches = 0;
  std::int64_t start_kib = 0;
  std::int64_t burst_kib = 0;
};

std::optional<BurstFigures> one_burst(const fs::path& vault, const std::vector<fs::path>& notes) {
  using brelto::vault_watcher::VaultWatcherState;
  CountingApp app;
  brelto::platform::Managed<VaultWatcherState> state{VaultWatcherState{}};
  // The doctor's sweep is not what is measured.
  state.lock()->start_doctor_sweep = [](brelto::platform::AppHandle&, const fs::path&) {};

  BurstFigures figures;
  const auto before = static_cast<std::int64_t>(resident_kib());
  if (auto started = brelto::vault_watcher::watch_vault(app, state, "main", vault.native()); !started) {
    fmt::print(stderr, "vault_watcher_bench: {}\n", started.error());
    return std::nullopt;
  }
  figures.start_kib = static_cast<std::int64_t>(resident_kib()) - before;
  figures.watches = state.lock()->entries.front().watcher->watch_count();
  PlainReader plain(vault);
  figures.plain_watches = plain.watches();

  const std::size_t count = std::min(kBurst, notes.size());
  const fs::path& last = notes[count - 1];
  app.want(fmt::format("\"{}\"", last.string()));
  plain.want(last);
  const auto writing = Clock::now();
  for (std::size_t i = 0; i < count; ++i) brelto::bench::touch_note(notes[i]);
  const auto written = Clock::now();
  figures.write_seconds = seconds_between(writing, written);

  const auto page_saw = app.wait();
  const auto plain_saw = plain.wait();
  if (!page_saw || !plain_saw) {
    fmt::print(stderr, "vault_watcher_bench: the last change never came ({})\n", page_saw ? "plain reader" : "watcher");
    return std::nullopt;
  }
  figures.watcher_lag = std::max(0.0, seconds_between(written, *page_saw));
  figures.plain_lag = std::max(0.0, seconds_between(written, *plain_saw));
  figures.burst_kib = static_cast<std::int64_t>(resident_kib()) - before;
  figures.page_events = app.events();
  figures.raw_events = plain.events();
  if (auto stopped = brelto::vault_watcher::stop_watching_vault(state, "main"); !stopped) return std::nullopt;
  return figures;
}

bool bench_vault(const brelto::bench::BenchOptions& options, brelto::gen_vault::VaultSize size) {
  auto vault_or = brelto::bench::ensure_vault(options.vaults, size, options.seed);
  if (!vault_or) {
    fmt::print(stderr, "vault_watcher_bench: {}\n", vault_or.error());
    return false;
  }
  // The burst edits notes; it works on a copy so the kept vault stays as
  // generated.
  const fs::path root = options.vaults / fmt::format("{}-watcher-bench", brelto::gen_vault::vault_size_name(size));
  const fs::path vault = root / "vault";
  fs::remove_all(root);
  fs::create_directories(root);
  fs::copy(vault_or->folder, vault, fs::copy_options::recursive);
  const auto notes = brelto::bench::notes_of(vault);
  if (notes.empty()) {
    fmt::print(stderr, "vault_watcher_bench: no notes in {}\n", vault.string());
    return false;
  }
  fmt::print("\n{} vault, seed {}: {} notes, a burst of {} changes\n", brelto::gen_vault::vault_size_name(size),
             options.seed, notes.size(), std::min(kBurst, notes.size()));

  std::optional<BurstFigures> best;
  for (int run = 0; run < options.repeat; ++run) {
    auto figures = one_burst(vault, notes);
    if (!figures) return false;
    if (!best || figures->watcher_lag < best->watcher_lag) best = figures;
  }
  fmt::print("  {:<52} {:>9.4f} s  plain inotify reader {:.4f} s ({})\n", "last change to its \"vault-changed\"",
             best->watcher_lag, best->plain_lag, brelto::bench::times_of(best->watcher_lag, best->plain_lag));
  fmt::print("  {:<52} {:>9.4f} s\n", "writing the burst (the benchmark's own appends)", best->write_seconds);
  fmt::print("  {:<52} {:>9}    raw inotify events {}\n", "\"vault-changed\" events", best->page_events,
             best->raw_events);
  fmt::print("  {:<52} {:>9}    plain reader {}\n", "folders watched", best->watches, best->plain_watches);
  fmt::print("  {:<52} {:>9} KiB\n", "resident size added by starting the watcher", best->start_kib);
  fmt::print("  {:<52} {:>9} KiB\n", "resident size added once the burst was seen", best->burst_kib);
  fs::remove_all(root);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = brelto::bench::parse_bench_options(argc, argv);
  if (!options) {
    fmt::print(stderr, "vault_watcher_bench: {}\n{}\n", options.error(),
               brelto::bench::bench_usage("vault_watcher_bench"));
    return 2;
  }
  fmt::print("vault_watcher_bench: a burst of changes through the vault watcher, best of {} runs\n", options->repeat);
  bool ok = true;
  for (const auto size : options->sizes) ok = bench_vault(*options, size) && ok;
  return ok ? 0 : 1;
}
