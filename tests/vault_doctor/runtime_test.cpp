// The sweep as the vault watcher starts it: recovery, scan, summary line and
// the "doctor-report" event.

#include "vault_doctor/runtime.hpp"

#include <pthread.h>

#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "platform/headless_host.hpp"
#include "vault_doctor/journal.hpp"
#include "vault_doctor/repair.hpp"
#include "vault_doctor/repair_test_support.hpp"

namespace brelto::vault_doctor {
namespace {

namespace fs = std::filesystem;
using test::runaway_note;
using test_support::read_text_file;

// Log target of the sweep's own lines: the summary, recovery and host problems.
constexpr std::string_view kRuntimeTarget = "brelto_lib::vault_doctor::runtime";

struct Emitted {
  std::string event;
  std::string payload;
};

// A host with the sandbox's doctor root whose events are kept.
struct RecordingHost {
  // The emit lambda owns its own share of the vector, so events still land where the test reads
  // them after the host's callbacks are copied.
  std::shared_ptr<std::vector<Emitted>> events = std::make_shared<std::vector<Emitted>>();
  SweepHost host;

  explicit RecordingHost(const test::DoctorSandbox& sandbox) {
    // The doctor root sits beside the vault, so repairs are allowed.
    host.app_data_dir = [root = sandbox.doctor_root]() -> Result<fs::path> { return root; };
    host.emit_all = [events = events](std::string_view event, std::string_view payload) -> Status {
      events->push_back({std::string(event), std::string(payload)});
      return {};
    };
    // Zero pause, so the budget adds no delay to the test.
    host.budget.pause = std::chrono::nanoseconds::zero();
  }
};

// One repairable, one reportable and one healthy note give exactly one event.
TEST(DoctorSweep, RepairsAndReportsThroughOneCompactEvent) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  const auto note = sandbox.note("Plan.md", runaway_note());
  sandbox.note("rule.md", std::string(5000, '=') + "\n");
  sandbox.note("fine.md", "# Fine\n");

  run_doctor_sweep(recording.host, sandbox.vault);

  ASSERT_EQ(recording.events->size(), 1u);
  const auto& [event, payload] = recording.events->front();
  EXPECT_EQ(event, "doctor-report");
  const auto report = nlohmann::ordered_json::parse(payload);
  // Equal to its own compact dump, so the payload has no white space; ordered_json also keeps the
  // key order.
  EXPECT_EQ(payload, report.dump());  // compact: no white space
  // Healthy notes count as scanned too.
  EXPECT_EQ(report["scanned"], 3);
  ASSERT_EQ(report["repaired"].size(), 1u);
  EXPECT_EQ(report["repaired"][0]["path"], note.string());
  ASSERT_EQ(report["reported"].size(), 1u);
  EXPECT_EQ(report["reported"][0]["reason"], "no character-preserving fix exists for this shape");
  EXPECT_EQ(report["truncated"], false);
  EXPECT_EQ(log.messages(kRuntimeTarget),
            std::vector<std::string>{"[doctor] scanned 3 note(s): 1 repaired, 1 reported"});
  // The repaired note equals the same note with a single backslash.
  EXPECT_EQ(read_text_file(note), runaway_note(1));
}

TEST(DoctorSweep, HealthyVaultSendsNothingEvenWhenTheBudgetIsReached) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  for (const char* name : {"a.md", "b.md", "c.md"}) sandbox.note(name, "# Fine\n");
  recording.host.budget.max_notes = 2;
  // max_notes = 2 stops before the third note, yet with nothing repaired or reported there is no
  // event and no summary line.
  run_doctor_sweep(recording.host, sandbox.vault);
  EXPECT_TRUE(recording.events->empty());
  EXPECT_TRUE(log.messages(kRuntimeTarget).empty());
}

TEST(DoctorSweep, SummaryTellsWhenTheBudgetStoppedTheScan) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  for (const char* name : {"a.md", "b.md", "c.md"}) sandbox.note(name, std::string(5000, '=') + "\n");
  recording.host.budget.max_notes = 2;
  run_doctor_sweep(recording.host, sandbox.vault);
  // Only two of the three notes are scanned, and the summary marks the stop.
  EXPECT_EQ(log.messages(kRuntimeTarget),
            std::vector<std::string>{"[doctor] scanned 2 note(s): 0 repaired, 2 reported (budget reached)"});
  ASSERT_EQ(recording.events->size(), 1u);
  EXPECT_NE(recording.events->front().payload.find("\"truncated\":true"), std::string::npos);
}

TEST(DoctorSweep, InterruptedRepairIsRestoredBeforeTheScan) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  const auto note = sandbox.note("Plan.md", runaway_note());
  const auto repaired = repair_note(sandbox.doctor_root, sandbox.vault, note);
  ASSERT_TRUE(repaired.has_value());
  // As if the commit had never been written.
  Entry entry = std::get<RepairedOutcome>(*repaired).entry;
  // Rewriting the committed entry as planned looks like a crash between the note replace and the
  // commit.
  entry.stage = JournalStage::Planned;
  ASSERT_TRUE(write_journal_entry(sandbox.journal(), entry).has_value());

  // Recovery puts the quarantined original back, then the scan of the same sweep repairs it again.
  run_doctor_sweep(recording.host, sandbox.vault);

  const auto lines = log.messages(kRuntimeTarget);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[doctor] restored 1 note(s) after an interrupted repair");
  // The scan of the same sweep repairs the restored note again.
  EXPECT_EQ(lines[1], "[doctor] scanned 1 note(s): 1 repaired, 0 reported");
  EXPECT_EQ(read_text_file(note), runaway_note(1));
}

TEST(DoctorSweep, ProblemsOfTheHostAreLogged) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  sandbox.note("rule.md", std::string(5000, '=') + "\n");

  recording.host.emit_all = [](std::string_view, std::string_view) -> Status { return fail("window gone"); };
  run_doctor_sweep(recording.host, sandbox.vault);
  auto lines = log.messages(kRuntimeTarget);
  ASSERT_EQ(lines.size(), 2u);
  // The summary comes first; the emit failure is logged after it as a second line.
  EXPECT_EQ(lines[1], "[doctor] could not emit the report: window gone");

  // A fresh capture counts only the second sweep's lines.
  test_support::ScopedLogCapture second_log;
  recording.host.app_data_dir = []() -> Result<fs::path> { return fail("unknown path"); };
  // Without an app data dir the whole sweep is skipped, with one line and no scan.
  run_doctor_sweep(recording.host, sandbox.vault);
  EXPECT_EQ(second_log.messages(kRuntimeTarget),
            std::vector<std::string>{"[doctor] no app data dir, sweep skipped: unknown path"});
}

TEST(DoctorSweep, JournalProblemsDoNotStopTheScan) {
  test::DoctorSandbox sandbox;
  test_support::ScopedLogCapture log;
  RecordingHost recording(sandbox);
  // A file where the doctor folder belongs makes journal_dir fail during recovery.
  test_support::write_text_file(sandbox.doctor_root / "brelto-doctor", "not a folder");
  sandbox.note("rule.md", std::string(5000, '=') + "\n");
  // The note is only reported, so nothing needs the broken folder and the scan still emits its
  // event.
  run_doctor_sweep(recording.host, sandbox.vault);
  const auto lines = log.messages(kRuntimeTarget);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("[doctor] recovery check failed: Failed to create journal dir ", 0), 0u) << lines[0];
  EXPECT_EQ(recording.events->size(), 1u);
}

TEST(DoctorSweep, AppHandleSweepEmitsToEveryWebView) {
  test::DoctorSandbox sandbox;
  sandbox.note("Plan.md", runaway_note());
  std::vector<std::string> output;
  platform::KnownFolders folders;
  // The sweep takes its doctor root from the app's app_data folder.
  folders.app_data = sandbox.doctor_root;
  platform::HeadlessOptions options;
  options.output = [&](std::string_view line) { output.emplace_back(line); };
  options.runtime = {1, 1};
  platform::HeadlessApp app(platform::AppBuilder{}, platform::AppContext{}, folders, options);

  doctor_sweep(app, sandbox.vault);

  ASSERT_EQ(output.size(), 1u);
  const auto line = nlohmann::ordered_json::parse(output[0]);
  EXPECT_EQ(line["event"], "doctor-report");
  // Target "*" addresses every web view.
  EXPECT_EQ(line["target"], "*");
  EXPECT_EQ(line["payload"]["repaired"].size(), 1u);
  // A journal folder under app_data shows the sweep really used that root.
  EXPECT_TRUE(fs::exists(sandbox.journal()));
}

TEST(DoctorSweep, SpawnedSweepRunsOnItsOwnNamedThread) {
  test::DoctorSandbox sandbox;
  sandbox.note("rule.md", std::string(5000, '=') + "\n");
  RecordingHost recording(sandbox);
  auto thread_name = std::make_shared<std::promise<std::string>>();
  // Records the name of the thread that emits; one reported note means exactly one emit, so the
  // promise is set once.
  recording.host.emit_all = [thread_name](std::string_view, std::string_view) -> Status {
    // 16 bytes holds a pthread name together with its terminator.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name->set_value(name);
    return {};
  };
  auto named = thread_name->get_future();
  // Returns without waiting for the sweep, so the test waits on the promise instead.
  spawn_doctor_sweep_thread(recording.host, sandbox.vault);
  // Generous: the sweep has one note to read.
  ASSERT_EQ(named.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(named.get(), "brelto-doctor");
}

}  // namespace
}  // namespace brelto::vault_doctor
