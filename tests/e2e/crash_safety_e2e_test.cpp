// Saves survive a killed process: the real executable saves a note of a few
// megabytes, settings.json and vaults.json over and over while the test
// kills it with SIGKILL at random moments (seeded, so a failing round can be
// replayed). After every kill each file holds one whole version, a save that
// was answered is not lost, and no temp file of the atomic write passes for
// a note or a configuration file.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tl/expected.hpp>
#include <vector>

#include "settings/settings_store.hpp"
#include "support/host_session.hpp"

namespace brelto::e2e {
namespace {

namespace fs = std::filesystem;
using test_support::HostSession;
using test_support::Json;
using test_support::Sandbox;
using test_support::read_text_file;
using test_support::register_vault;
using test_support::write_text_file;
using Clock = std::chrono::steady_clock;

// Reply ids of the bursts, far above the ids HostSession::call hands out.
constexpr int kBurstIdBase = 100000;
constexpr int kRounds = 12;

using Version = tl::expected<int, std::string>;

tl::unexpected<std::string> wrong(std::string why) { return tl::unexpected(std::move(why)); }

std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Distinct text of `size` bytes for version `version`: hex digits with no
// long run of one character, so the write tripwire lets it through.
std::string filler(int version, std::size_t size) {
  std::string text;
  text.reserve(size + 16);
  char buffer[24];
  for (std::uint64_t i = 0; text.size() < size; ++i) {
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(mix(version * 1000003ULL + i)));
    text += buffer;
  }
  text.resize(size);
  return text;
}

// ---- the note: a header line naming the version, ~2 MB of lines that
// carry the version and a checksum each, and an end line.

constexpr std::size_t kNoteLines = 65000;
constexpr std::string_view kNoteFrontmatter = "---\ntitle: Crash round\n---\n";

std::string note_body(int version) {
  std::string text = "@@ version " + std::to_string(version) + " @@\n";
  text.reserve(kNoteLines * 32 + 64);
  char line[48];
  for (std::size_t i = 0; i < kNoteLines; ++i) {
    std::snprintf(line, sizeof line, "%06d %07zu %016llx\n", version, i,
                  static_cast<unsigned long long>(mix(static_cast<std::uint64_t>(version) << 32 | i)));
    text += line;
  }
  text += "@@ end " + std::to_string(version) + " @@\n";
  return text;
}

// The version the note holds, or a description of what is wrong with it.
// The save may stamp its own keys into the frontmatter; the body after it
// must be exactly one version's.
Version note_version_of(const std::string& text) {
  if (!text.starts_with("---\n")) return wrong("no frontmatter at the start");
  const std::size_t header = text.find("\n---\n@@ version ");
  if (header == std::string::npos) return wrong("no version header after the frontmatter");
  const std::size_t body_at = header + 5;
  if (text.substr(0, body_at).find("title: Crash round\n") == std::string::npos) {
    return wrong("the frontmatter lost its title");
  }
  const int version = std::atoi(text.c_str() + body_at + 11);
  if (text.compare(body_at, std::string::npos, note_body(version)) != 0) {
    return wrong("the body is not whole version " + std::to_string(version) + " (" +
                 std::to_string(text.size() - body_at) + " bytes)");
  }
  return version;
}

// ---- settings.json: three fields that change together.

Json settings_version(int version) {
  return Json{{"auto_pull_interval_minutes", version},
              {"git_path", "/opt/git-" + std::to_string(version) + "/" + filler(version, 256 * 1024)},
              {"default_ai_target", "target-" + std::to_string(version)}};
}

Version settings_version_of(const std::string& text) {
  if (auto record = settings::read_settings_text(text); !record) {
    return wrong("the settings do not read: " + record.error());
  }
  Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object() || !parsed["auto_pull_interval_minutes"].is_number_integer()) {
    return wrong("no version in the settings");
  }
  const int version = parsed["auto_pull_interval_minutes"].get<int>();
  const Json expected = settings_version(version);
  if (parsed["git_path"] != expected["git_path"] || parsed["default_ai_target"] != expected["default_ai_target"]) {
    return wrong("the settings are not whole version " + std::to_string(version));
  }
  return version;
}

// ---- vaults.json: the registered vault first, then entries that all name
// the version.

constexpr int kListEntries = 3000;

Json vault_list_version(int version, const fs::path& vault) {
  Json vaults = Json::array({{{"label", "Crash vault"}, {"path", vault.string()}}});
  for (int k = 0; k < kListEntries; ++k) {
    const std::string tag = std::to_string(version) + "-" + std::to_string(k);
    vaults.push_back({{"label", "v" + tag}, {"path", "/srv/crash/" + tag}});
  }
  return Json{{"vaults", vaults}, {"active_vault", vault.string()}};
}

Version vault_list_version_of(const std::string& text, const fs::path& vault) {
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return wrong("vaults.json does not parse");
  if (!parsed["vaults"].is_array() || parsed["vaults"].size() != kListEntries + 1u) {
    return wrong("vaults.json does not hold the whole list");
  }
  const std::string label = parsed["vaults"][1].value("label", "");
  const int version = std::atoi(label.c_str() + 1);
  const Json expected = vault_list_version(version, vault);
  for (std::size_t i = 0; i < expected["vaults"].size(); ++i) {
    if (parsed["vaults"][i]["label"] != expected["vaults"][i]["label"] ||
        parsed["vaults"][i]["path"] != expected["vaults"][i]["path"]) {
      return wrong("vaults.json is not whole version " + std::to_string(version) + " at entry " + std::to_string(i));
    }
  }
  if (parsed["active_vault"] != vault.string()) return wrong("vaults.json lost its active vault");
  return version;
}

// The pid of the process running `executable` (each sandbox has its own
// copy, so there is exactly one).
std::optional<pid_t> pid_running(const fs::path& executable) {
  const fs::path wanted = fs::canonical(executable);
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return std::isdigit(c) != 0; })) {
      continue;
    }
    std::error_code ec;
    if (fs::read_symlink(entry.path() / "exe", ec) == wanted && !ec) return std::stoi(name);
  }
  return std::nullopt;
}

// One save of a burst: the command, its arguments and the version it writes.
struct Save {
  std::string command;
  Json args;
  int version;
  int file;  // which file it writes: an index the test chooses
};

struct BurstOutcome {
  std::set<std::pair<int, int>> answered;  // (file, version) answered ok
  std::size_t replies = 0;
  // Without a kill: from the last line sent to the last reply.
  std::chrono::microseconds took{0};
};

class CrashSafetyE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* seed_text = ::getenv("BRELTO_CRASH_SEED");
    seed_ = seed_text != nullptr ? static_cast<std::uint32_t>(std::strtoul(seed_text, nullptr, 10)) : 20261216u;
    rng_.seed(seed_);
    std::printf("crash rounds seeded with %u (BRELTO_CRASH_SEED replays a run)\n", seed_);
    fs::create_directories(vault_);
  }

  // Sends every save of the burst without waiting. With a delay, kills the
  // host that long after the last line went out and keeps what it answered
  // before it died; without one, waits for every reply.
  BurstOutcome run_burst(const std::vector<Save>& saves, std::optional<std::chrono::microseconds> kill_after) {
    HostSession host(sandbox_, env_);
    const auto pid = pid_running(sandbox_.executable());
    EXPECT_TRUE(pid.has_value()) << "the host process was not found";
    for (std::size_t i = 0; i < saves.size(); ++i) {
      host.send(Json{{"id", kBurstIdBase + static_cast<int>(i)}, {"cmd", saves[i].command}, {"args", saves[i].args}});
    }
    const auto sent = Clock::now();
    std::vector<Json> lines;
    if (kill_after && pid) {
      std::this_thread::sleep_for(*kill_after);
      EXPECT_EQ(::kill(*pid, SIGKILL), 0);
      lines = host.take_other_lines();
    } else {
      std::size_t seen = 0;
      while (seen < saves.size()) {
        Json line = host.next(std::chrono::seconds(60));
        if (line.is_null()) break;
        if (line.contains("id") && line["id"].is_number_integer() && line["id"].get<int>() >= kBurstIdBase) ++seen;
        lines.push_back(std::move(line));
      }
    }
    BurstOutcome outcome;
    outcome.took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
    for (const Json& line : lines) {
      if (!line.is_object() || !line.contains("id") || !line["id"].is_number_integer()) continue;
      const int index = line["id"].get<int>() - kBurstIdBase;
      if (index < 0 || index >= static_cast<int>(saves.size())) continue;
      ++outcome.replies;
      if (line.contains("ok")) {
        outcome.answered.insert({saves[index].file, saves[index].version});
      } else {
        ADD_FAILURE() << saves[index].command << " " << saves[index].version << " failed: " << line.dump();
      }
    }
    return outcome;
  }

  // How long a burst takes when nobody kills the host: the range the kill
  // moments are drawn from.
  std::chrono::microseconds time_burst(const std::vector<Save>& saves) {
    BurstOutcome outcome = run_burst(saves, std::nullopt);
    EXPECT_EQ(outcome.answered.size(), saves.size());
    return std::max(outcome.took, std::chrono::microseconds(2000));
  }

  std::chrono::microseconds random_moment(std::chrono::microseconds range) {
    std::uniform_int_distribution<long long> pick(0, range.count() * 5 / 4);
    return std::chrono::microseconds(pick(rng_));
  }

  // One file after a kill: it must hold a version that was written, and
  // when a save of this burst was answered, a version of this burst.
  template <typename Read>
  void check_file(const char* what, const fs::path& file, Read version_of, const std::set<int>& written,
                  const std::set<int>& this_burst, const BurstOutcome& outcome, int file_index, int round) {
    auto version = version_of(read_text_file(file));
    ASSERT_TRUE(version.has_value()) << what << " after round " << round << ": " << version.error();
    EXPECT_TRUE(written.contains(*version)) << what << " holds version " << *version << ", never written";
    const bool answered_here = std::any_of(outcome.answered.begin(), outcome.answered.end(),
                                           [&](const auto& saved) { return saved.first == file_index; });
    if (answered_here) {
      EXPECT_TRUE(this_burst.contains(*version))
          << what << " holds version " << *version << " though a save of round " << round << " was answered";
    }
  }

  // Regular files below `folder` whose name ends in one of `extensions`
  // (letter case folded), dot folders included.
  static std::vector<std::string> files_ending_in(const fs::path& folder,
                                                  std::initializer_list<std::string> extensions) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const auto& extension : extensions) {
        if (name.ends_with(extension)) found.push_back(fs::relative(entry.path(), folder).string());
      }
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  static std::size_t temp_files_in(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename().string().ends_with(".tmp")) ++count;
    }
    return count;
  }

  Sandbox sandbox_;
  fs::path vault_ = sandbox_.root() / "vault";
  fs::path note_ = vault_ / "crash.md";
  std::vector<std::pair<std::string, std::string>> env_{{"brelto_cache_dir", (sandbox_.root() / "cache").string()}};
  std::uint32_t seed_ = 0;
  std::mt19937 rng_;
  int next_version_ = 1;
};

TEST_F(CrashSafetyE2E, SettingsAndVaultListHoldOneWholeVersionAfterEveryKill) {
  constexpr int kSettings = 0;
  constexpr int kVaults = 1;
  const fs::path settings_file = sandbox_.config_dir() / "settings.json";
  const fs::path vaults_file = sandbox_.config_dir() / "vaults.json";
  std::set<int> written_settings;
  std::set<int> written_vaults;

  auto make_burst = [&] {
    std::vector<Save> saves;
    for (int i = 0; i < 4; ++i) {
      const int version = next_version_++;
      saves.push_back({"save_settings", Json{{"settings", settings_version(version)}}, version, kSettings});
      saves.push_back({"save_vault_list", Json{{"list", vault_list_version(version, vault_)}}, version, kVaults});
    }
    return saves;
  };
  auto note_written = [&](const std::vector<Save>& saves, std::set<int>& settings, std::set<int>& vaults) {
    for (const Save& save : saves) (save.file == kSettings ? settings : vaults).insert(save.version);
  };

  const std::vector<Save> first = make_burst();
  note_written(first, written_settings, written_vaults);
  const auto range = time_burst(first);

  std::size_t rounds_cut_short = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<Save> saves = make_burst();
    std::set<int> burst_settings;
    std::set<int> burst_vaults;
    note_written(saves, burst_settings, burst_vaults);
    note_written(saves, written_settings, written_vaults);

    const BurstOutcome outcome = run_burst(saves, random_moment(range));
    if (outcome.replies < saves.size()) ++rounds_cut_short;
    check_file("settings.json", settings_file, settings_version_of, written_settings, burst_settings, outcome,
               kSettings, round);
    check_file(
        "vaults.json", vaults_file, [&](const std::string& text) { return vault_list_version_of(text, vault_); },
        written_vaults, burst_vaults, outcome, kVaults, round);
    if (HasFatalFailure()) return;
  }
  // Drawn moments that all fell after the last reply would test nothing.
  EXPECT_GT(rounds_cut_short, 0u);

  // Leftover temp files of killed writes never pass for a configuration file.
  EXPECT_EQ(files_ending_in(sandbox_.config_dir(), {".json"}),
            (std::vector<std::string>{"settings.json", "vaults.json"}));
  std::printf("%zu of %d rounds killed mid-burst; %zu temp files left by killed writes\n", rounds_cut_short, kRounds,
              temp_files_in(sandbox_.config_dir()));

  // And the next start reads both files.
  HostSession host(sandbox_, env_);
  EXPECT_TRUE(host.call("get_settings").contains("ok"));
  EXPECT_TRUE(host.call("load_vault_list").contains("ok"));
}

TEST_F(CrashSafetyE2E, AMultiMegabyteNoteHoldsOneWholeVersionAfterEveryKill) {
  std::set<int> written;
  auto save_of = [&](int version) {
    return Save{"save_note_content",
                Json{{"path", note_.string()},
                     {"content", std::string(kNoteFrontmatter) + note_body(version)},
                     {"vaultPath", vault_.string()}},
                version, 0};
  };
  {
    // The vault is registered and active, so the app may write in it.
    HostSession host(sandbox_, env_);
    register_vault(host, vault_, "Crash vault");
  }
  auto make_burst = [&] {
    std::vector<Save> saves;
    for (int i = 0; i < 2; ++i) saves.push_back(save_of(next_version_++));
    return saves;
  };
  const std::vector<Save> first = make_burst();
  for (const Save& save : first) written.insert(save.version);
  const auto range = time_burst(first);

  std::size_t rounds_cut_short = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<Save> saves = make_burst();
    std::set<int> burst;
    for (const Save& save : saves) burst.insert(save.version);
    written.insert(burst.begin(), burst.end());

    const BurstOutcome outcome = run_burst(saves, random_moment(range));
    if (outcome.replies < saves.size()) ++rounds_cut_short;
    check_file("the note", note_, note_version_of, written, burst, outcome, 0, round);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(rounds_cut_short, 0u);

  // Only the note itself is a Markdown file; temp files of killed writes
  // are not, and the listing shows the one note.
  EXPECT_EQ(files_ending_in(vault_, {".md", ".markdown"}), (std::vector<std::string>{"crash.md"}));
  std::printf("%zu of %d rounds killed mid-burst; %zu temp files left by killed writes\n", rounds_cut_short, kRounds,
              temp_files_in(vault_));
  HostSession host(sandbox_, env_);
  Json listed = host.call("list_vault", Json{{"path", vault_.string()}});
  ASSERT_TRUE(listed.contains("ok")) << listed.dump().substr(0, 500);
  ASSERT_EQ(listed["ok"].size(), 1u) << listed.dump().substr(0, 2000);
  EXPECT_EQ(listed["ok"][0]["path"], note_.string());
}

TEST_F(CrashSafetyE2E, TheNextSavesRemoveTempFilesThatKilledWritesLeft) {
  // The temp names a killed host's writes leave, under its real pid.
  pid_t killed = 0;
  {
    HostSession host(sandbox_, env_);
    const auto pid = pid_running(sandbox_.executable());
    ASSERT_TRUE(pid.has_value()) << "the host process was not found";
    killed = *pid;
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    host.wait_exit();
  }
  const std::string of_killed = std::to_string(killed);
  struct Left {
    std::string name;
    bool removed;
    std::chrono::seconds age = std::chrono::minutes(5);
  };
  const std::vector<Left> left = {
      {".settings.json." + of_killed + ".0.tmp", true},
      {".settings.json." + of_killed + ".12.tmp", true},
      {".vaults.json." + of_killed + ".3.tmp", true},
      // Too young: its writer might still be at work.
      {".settings.json." + of_killed + ".13.tmp", false, std::chrono::seconds(0)},
      // A file nobody writes here, and names that are not the writer's.
      {".window-state.json." + of_killed + ".1.tmp", false},
      {"settings.json." + of_killed + ".1.tmp", false},
      {".settings.json.tmp", false},
  };
  fs::create_directories(sandbox_.config_dir());
  for (const Left& file : left) {
    write_text_file(sandbox_.config_dir() / file.name, "half a save");
    fs::last_write_time(sandbox_.config_dir() / file.name, fs::file_time_type::clock::now() - file.age);
  }

  HostSession host(sandbox_, env_);
  EXPECT_EQ(host.call("save_settings", Json{{"settings", settings_version(1)}})["ok"], nullptr);
  EXPECT_EQ(host.call("save_vault_list", Json{{"list", vault_list_version(1, vault_)}})["ok"], nullptr);
  for (const Left& file : left) {
    EXPECT_EQ(fs::exists(sandbox_.config_dir() / file.name), !file.removed) << file.name;
  }
  EXPECT_EQ(settings_version_of(read_text_file(sandbox_.config_dir() / "settings.json")).value_or(0), 1);
}

// Renames survive a killed process: the page renames one note back and
// forth between two titles while some 200 notes link to it, and the test
// kills the host at random moments. After each kill a new host lists the
// vault (which settles what the killed rename left), and then the note is
// under exactly one of its names with the text of that name, every linking
// note holds one whole version of its links, and nothing of the rename
// transaction is left.
TEST_F(CrashSafetyE2E, ARenameWithLinkRewritesLeavesOneWholeStateAfterEveryKill) {
  constexpr int kLinkers = 200;
  const std::string titles[] = {"Alpha", "Beta"};
  const fs::path names[] = {vault_ / "alpha.md", vault_ / "beta.md"};
  const std::string body = "Renamed under a crash\n" + filler(0, 64 * 1024) + "\n";
  auto note_text = [&](int which) { return "---\n_title: " + titles[which] + "\n---\n" + body; };
  auto linker = [&](int k) { return vault_ / "links" / ("link-" + std::to_string(k) + ".md"); };
  auto linker_text = [&](int k, const std::string& links) {
    return "# Link " + std::to_string(k) + "\n\n" + links + "\n" + filler(k + 1, 16 * 1024) + "\n";
  };
  // What a link line may read: as first written, or rewritten to either name.
  const std::vector<std::string> link_lines = {"See [[Alpha]] and [[alpha|the note]].",
                                               "See [[beta]] and [[beta|the note]].",
                                               "See [[alpha]] and [[alpha|the note]]."};
  write_text_file(names[0], note_text(0));
  for (int k = 0; k < kLinkers; ++k) write_text_file(linker(k), linker_text(k, link_lines[0]));
  {
    HostSession host(sandbox_, env_);
    register_vault(host, vault_, "Crash vault");
  }

  // A burst renames the note from where it is now to the other name and
  // back, without waiting for the replies.
  int at = 0;
  auto make_burst = [&] {
    std::vector<Save> saves;
    for (int i = 0; i < 6; ++i) {
      const int from = (at + i) % 2;
      saves.push_back({"rename_note",
                       Json{{"args", {{"vaultPath", vault_.string()},
                                      {"oldPath", names[from].filename().string()},
                                      {"newTitle", titles[1 - from]}}}},
                       i, 0});
    }
    return saves;
  };
  std::vector<std::string> expected_notes;
  for (int k = 0; k < kLinkers; ++k) expected_notes.push_back(fs::relative(linker(k), vault_).string());

  // Settles the vault through a listing and checks it; updates `at`.
  auto check_round = [&](int round) {
    HostSession host(sandbox_, env_);
    Json listed = host.call("list_vault", Json{{"path", vault_.string()}});
    ASSERT_TRUE(listed.contains("ok")) << "round " << round << ": " << listed.dump().substr(0, 500);
    const bool alpha = fs::exists(names[0]);
    const bool beta = fs::exists(names[1]);
    ASSERT_NE(alpha, beta) << "round " << round << ": the note is under " << (alpha ? "both names" : "neither name");
    at = alpha ? 0 : 1;
    EXPECT_EQ(read_text_file(names[at]), note_text(at)) << "round " << round << ": the note is not whole";
    std::set<std::string> listed_paths;
    for (const Json& entry : listed["ok"]) listed_paths.insert(entry["path"].get<std::string>());
    EXPECT_TRUE(listed_paths.contains(names[at].string())) << "round " << round;
    EXPECT_FALSE(listed_paths.contains(names[1 - at].string())) << "round " << round;
    for (int k = 0; k < kLinkers; ++k) {
      const std::string text = read_text_file(linker(k));
      const bool whole = std::any_of(link_lines.begin(), link_lines.end(),
                                     [&](const std::string& line) { return text == linker_text(k, line); });
      EXPECT_TRUE(whole) << "round " << round << ": " << linker(k) << " is torn: " << text.substr(0, 80);
    }
    if (fs::exists(vault_ / ".brelto-rename-txn")) {
      ADD_FAILURE() << "round " << round << ": the transaction was left: "
                    << ::testing::PrintToString(test_support::names_in(vault_ / ".brelto-rename-txn"));
    }
    auto notes = expected_notes;
    notes.push_back(names[at].filename().string());
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(files_ending_in(vault_, {".md"}), notes) << "round " << round;
  };

  const auto range = time_burst(make_burst());
  check_round(0);
  if (HasFatalFailure()) return;
  std::size_t rounds_cut_short = 0;
  for (int round = 1; round <= kRounds; ++round) {
    const std::vector<Save> saves = make_burst();
    const BurstOutcome outcome = run_burst(saves, random_moment(range));
    if (outcome.replies < saves.size()) ++rounds_cut_short;
    check_round(round);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(rounds_cut_short, 0u);
  std::printf("%zu of %d rename rounds killed mid-burst\n", rounds_cut_short, kRounds);
}

}  // namespace
}  // namespace brelto::e2e
