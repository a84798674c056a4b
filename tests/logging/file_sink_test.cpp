/*
 * Checks the sink that writes records to brelto.log: the line format in the local time zone, when
 * the file is created and appended to, whole lines under concurrent writers, and size rotation.
 * Rotation renames the full file to a name built from the clock's second, adds a counter for later
 * rotations in that same second, and keeps only the five newest rotated files. The tests pass a
 * fixed clock so that time stamps and rotated names can be predicted, and they use ScopedTimeZone
 * to set the local zone.
 */
#include "logging/file_sink.hpp"
#include "logging/rotation.hpp"

#include <stdlib.h>
#include <time.h>

#include <thread>

#include <gtest/gtest.h>

#include "support/scoped_time_zone.hpp"

#include "logging_test_support.hpp"

namespace brelto::logging {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testing::folder_entries;
using testing::read_text_file;
using testing::TempFolder;
using testing::write_text_file;

using ::brelto::test_support::ScopedTimeZone;

// Builds a UTC time point from calendar fields through sys_days, so utc(2024, 3, 5, 7, 8, 9) is
// 07:08:09 UTC on that day, whatever the local zone is.
system_clock::time_point utc(int y, unsigned m, unsigned d, int hh, int mm, int ss) {
  return sys_days{year{y} / month{m} / day{d}} + hours{hh} + minutes{mm} + seconds{ss};
}

// Each call to this clock returns the same `at`, so every record and every rotated name carries
// that one second; the size limit defaults to the sink's own maximum.
FileSinkOptions fixed_clock(system_clock::time_point at, std::uint64_t limit = kMaxLogFileBytes) {
  return FileSinkOptions{limit, [at] { return at; }};
}

TEST(FileSink, LinesCarryLocalDateTimeLevelAndTarget) {
  struct Case {
    const char* tz;
    system_clock::time_point at;
    log::Level level;
    const char* expected;
  };
  // These are POSIX TZ strings, where the offset sign is inverted: "<+0930>-9:30" is 9h30 east, so
  // 07:08:09 UTC prints as 16:38:09; "<+01>-1" moves 23:59:59 on 31 December into the next year;
  // "<-05>5" turns 09:05:06 into 04:05:06.
  const Case cases[] = {
      {"UTC0", utc(2024, 3, 5, 7, 8, 9), log::Level::Warn,
       "[2024-03-05][07:08:09][WARN][brelto_lib::desktop_runtime] started\n"},
      {"<+0930>-9:30", utc(2024, 3, 5, 7, 8, 9), log::Level::Error,
       "[2024-03-05][16:38:09][ERROR][brelto_lib::desktop_runtime] started\n"},
      {"<+01>-1", utc(2024, 12, 31, 23, 59, 59), log::Level::Trace,
       "[2025-01-01][00:59:59][TRACE][brelto_lib::desktop_runtime] started\n"},
      {"<-05>5", utc(2001, 2, 3, 9, 5, 6), log::Level::Debug,
       "[2001-02-03][04:05:06][DEBUG][brelto_lib::desktop_runtime] started\n"},
  };
  for (const Case& c : cases) {
    // The zone is set before the sink is made and writes, and it is restored when each case ends.
    ScopedTimeZone tz(c.tz);
    TempFolder tmp{"brelto-logging"};
    FileSink sink(tmp.path(), fixed_clock(c.at));
    sink.write(c.level, "brelto_lib::desktop_runtime", "started");
    EXPECT_EQ(read_text_file(tmp.path() / "brelto.log"), c.expected) << c.tz;
  }
}

TEST(FileSink, FileAppearsAtTheFirstRecordAndIsAppended) {
  TempFolder tmp{"brelto-logging"};
  write_text_file(tmp.path() / "other.txt", "x");
  {
    FileSink sink(tmp.path(), fixed_clock(utc(2024, 1, 1, 0, 0, 0)));
    // The folder already exists and holds a file, yet brelto.log is not created until the first
    // write.
    EXPECT_FALSE(fs::exists(tmp.path() / "brelto.log"));
    sink.write(log::Level::Info, "t", "one");
  }
  // A second sink with default options appends to the same file; unstamped_lines drops the date
  // and time, so the real clock's value does not matter here.
  FileSink again(tmp.path());
  again.write(log::Level::Info, "t", "two");
  const auto lines = testing::unstamped_lines(tmp.path() / "brelto.log");
  EXPECT_EQ(lines, (std::vector<std::string>{"[INFO][t] one", "[INFO][t] two"}));
}

TEST(FileSink, ConcurrentRecordsNeverInterleave) {
  TempFolder tmp{"brelto-logging"};
  FileSink sink(tmp.path());
  constexpr int kThreads = 8;
  constexpr int kRecords = 250;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&sink, t] {
      // Each message is thread:index followed by 200 x's, so a line torn by another writer would
      // fail the scan or the suffix check.
      for (int i = 0; i < kRecords; ++i) sink.write(log::Level::Info, "t", fmt::format("{}:{}:{}", t, i, std::string(200, 'x')));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = testing::unstamped_lines(tmp.path() / "brelto.log");
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kRecords});
  // next[t] is the index expected next from thread t: lines from one thread must keep their write
  // order, while lines from different threads may mix.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "[INFO][t] %d:%d:", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(i, next[t]++) << line;
    EXPECT_TRUE(line.ends_with(":" + std::string(200, 'x'))) << line;
  }
}

// The members are initialized in declaration order, so the zone and the folder exist before the
// sink uses tmp.path(); the fixed clock and the 100-byte limit make the rotated name always
// brelto_2024-06-01_12-30-45.log.
class Rotation : public ::testing::Test {
 protected:
  ScopedTimeZone tz{"UTC0"};
  TempFolder tmp{"brelto-logging"};
  // "[2024-06-01][12:30:45][INFO][t] " is 32 bytes; a message of m bytes makes a line of 33 + m.
  static constexpr std::uint64_t kLimit = 100;
  FileSink sink{tmp.path(), fixed_clock(utc(2024, 6, 1, 12, 30, 45), kLimit)};
  const std::string rotated = "brelto_2024-06-01_12-30-45.log";

  // Writes a line of exactly line_size bytes; line_size must be at least 33.
  void log_bytes(std::size_t line_size) { sink.write(log::Level::Info, "t", std::string(line_size - 33, 'x')); }
  fs::path at(const std::string& name) const { return tmp.path() / name; }
};

// 50 + 50 reaches the limit without passing it. Adding 40 would make 140 > 100, so the 100-byte
// file is renamed and the new line starts a fresh file.
TEST_F(Rotation, RotatesOnlyWhenTheLimitWouldBePassed) {
  log_bytes(50);
  log_bytes(50);  // exactly the limit: no rotation
  EXPECT_EQ(folder_entries(tmp.path()), std::vector<std::string>{"brelto.log"});
  log_bytes(40);
  EXPECT_EQ(folder_entries(tmp.path()), (std::vector<std::string>{"brelto.log", rotated}));
  EXPECT_EQ(fs::file_size(at(rotated)), 100u);
  EXPECT_EQ(fs::file_size(at("brelto.log")), 40u);
}

TEST_F(Rotation, OversizeFirstWriteIntoAnEmptyFileIsNotRotated) {
  // Even though the 250-byte line passes the limit, the empty file is not rotated and takes the
  // line whole; the next 40 bytes then rotate it.
  write_text_file(at("brelto.log"), "");
  log_bytes(250);
  EXPECT_EQ(folder_entries(tmp.path()), std::vector<std::string>{"brelto.log"});
  EXPECT_EQ(fs::file_size(at("brelto.log")), 250u);
  log_bytes(40);
  EXPECT_EQ(folder_entries(tmp.path()), (std::vector<std::string>{"brelto.log", rotated}));
  EXPECT_EQ(fs::file_size(at(rotated)), 250u);
}

TEST_F(Rotation, KeepsTheFiveNewestRotatedFiles) {
  struct Case {
    std::vector<std::string> present;
    std::vector<std::string> deleted;
  };
  // After the single rotation, the new rotated file joins those present, and only the newest five
  // stay: 5 + 1 drops one and 7 + 1 drops three. Within one second the name without a counter
  // comes first, and counters then sort by number, so _10 comes after _2. Names that have no date
  // sort before all dated names, and among themselves by name, so "_.log" comes before "_01" and
  // "_x".
  const Case cases[] = {
      {{"brelto_2024-01-03_00-00-00.log", "brelto_2023-12-31_23-59-59.log", "brelto_2024-01-02_10-00-00.log",
        "brelto_2024-01-02_09-00-00.log", "brelto_2024-05-01_00-00-00.log"},
       {"brelto_2023-12-31_23-59-59.log"}},
      {{"brelto_2024-01-01_00-00-01.log", "brelto_2024-01-01_00-00-02.log", "brelto_2024-01-01_00-00-03.log",
        "brelto_2024-01-01_00-00-04.log", "brelto_2024-01-01_00-00-05.log", "brelto_2024-01-01_00-00-06.log",
        "brelto_2024-01-01_00-00-07.log"},
       {"brelto_2024-01-01_00-00-01.log", "brelto_2024-01-01_00-00-02.log", "brelto_2024-01-01_00-00-03.log"}},
      {{"brelto_2024-01-01_00-00-01.log", "brelto_2024-01-01_00-00-02.log"}, {}},
      // Later files of one second by their counter, after the first one.
      {{"brelto_2024-01-01_00-00-01_10.log", "brelto_2024-01-01_00-00-01_2.log", "brelto_2024-01-01_00-00-01.log",
        "brelto_2024-01-01_00-00-01_1.log", "brelto_2024-01-01_00-00-00_9.log", "brelto_2024-01-01_00-00-02.log"},
       {"brelto_2024-01-01_00-00-00_9.log", "brelto_2024-01-01_00-00-01.log"}},
      // A counter that is not one counts as a name without a date.
      {{"brelto_2024-01-01_00-00-01_01.log", "brelto_2024-01-01_00-00-01_x.log", "brelto_2024-01-01_00-00-01_.log",
        "brelto_2020-01-01_00-00-00_1.log", "brelto_2024-01-01_00-00-03.log"},
       {"brelto_2024-01-01_00-00-01_.log"}},
      // A rotated-looking name without a date goes first.
      {{"brelto_notes.log", "brelto_2020-01-01_00-00-00.log", "brelto_2024-01-01_00-00-02.log",
        "brelto_2024-01-01_00-00-03.log", "brelto_2024-01-01_00-00-04.log"},
       {"brelto_notes.log"}},
  };
  // Names that do not match the rotated pattern are never deleted.
  const std::vector<std::string> unrelated{"brelto-2020-01-01.log", "brelto.log.old", "notes_2020.log"};
  for (const Case& c : cases) {
    TempFolder folder{"brelto-logging"};
    auto in = [&](const std::string& name) { return folder.path() / name; };
    for (const auto& name : c.present) write_text_file(in(name), "r");
    for (const auto& name : unrelated) write_text_file(in(name), "u");
    // With 90 bytes already there, a 40-byte line (33 + 7) would make 130 > 100, so exactly one
    // rotation moves these 90 bytes to the rotated name.
    write_text_file(in("brelto.log"), std::string(90, 'o'));

    // The temporary sink is destroyed at the end of this statement, before the folder is listed.
    FileSink(folder.path(), fixed_clock(utc(2024, 6, 1, 12, 30, 45), kLimit))
        .write(log::Level::Info, "t", std::string(7, 'x'));

    std::vector<std::string> expected{"brelto.log", rotated};
    for (const auto& name : c.present) {
      if (std::find(c.deleted.begin(), c.deleted.end(), name) == c.deleted.end()) expected.push_back(name);
    }
    expected.insert(expected.end(), unrelated.begin(), unrelated.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder_entries(folder.path()), expected) << c.present.size() << " present";
    EXPECT_EQ(read_text_file(in(rotated)), std::string(90, 'o'));
  }
}

TEST_F(Rotation, SameSecondRotationGetsTheNextCounter) {
  // The second 60 would make 120 > 100, so it causes the first rotation. Then 60 + 70 = 130 > 100
  // rotates again in the same second, and that file takes counter _1.
  log_bytes(60);
  log_bytes(60);  // first rotation
  log_bytes(70);  // second rotation in the same second
  EXPECT_EQ(folder_entries(tmp.path()),
            (std::vector<std::string>{"brelto.log", rotated, "brelto_2024-06-01_12-30-45_1.log"}));
  EXPECT_EQ(fs::file_size(at(rotated)), 60u);
  EXPECT_EQ(fs::file_size(at("brelto_2024-06-01_12-30-45_1.log")), 60u);
  EXPECT_EQ(fs::file_size(at("brelto.log")), 70u);
}

// Every line of the rotated files and the current one, oldest file first.
std::vector<std::string> all_logged_lines(const fs::path& folder) {
  // This relies on rotated_log_files listing the oldest first, with the current file added last.
  std::vector<std::string> lines;
  std::vector<std::string> files = rotated_log_files(folder);
  files.push_back("brelto.log");
  for (const auto& name : files) {
    for (auto& line : testing::unstamped_lines(folder / name)) lines.push_back(std::move(line));
  }
  return lines;
}

TEST_F(Rotation, RotationsWithinOneSecondKeepEveryLine) {
  struct Case {
    int lines;  // each fills a file of its own
    std::vector<std::string> rotated_names;
  };
  // Each line is 80 or more bytes, so two never fit in 100 and every write after the first
  // rotates. Four lines give three rotations; nine lines give eight (no counter, then _1 to _7),
  // of which the five newest, _3 to _7, are kept.
  const Case cases[] = {
      {4,
       {rotated, "brelto_2024-06-01_12-30-45_1.log", "brelto_2024-06-01_12-30-45_2.log"}},
      // Past the five kept files: the oldest go, and a later file never
      // takes the freed name of an earlier one.
      {9,
       {"brelto_2024-06-01_12-30-45_3.log", "brelto_2024-06-01_12-30-45_4.log", "brelto_2024-06-01_12-30-45_5.log",
        "brelto_2024-06-01_12-30-45_6.log", "brelto_2024-06-01_12-30-45_7.log"}},
  };
  for (const Case& c : cases) {
    TempFolder folder{"brelto-logging"};
    FileSink same_second(folder.path(), fixed_clock(utc(2024, 6, 1, 12, 30, 45), kLimit));
    std::vector<std::string> written;
    for (int i = 0; i < c.lines; ++i) {
      written.push_back(fmt::format("[INFO][t] line {} {}", i, std::string(40, 'x')));
      // substr(10) drops the "[INFO][t] " prefix, so the message written is exactly what
      // unstamped_lines will return for that line.
      same_second.write(log::Level::Info, "t", written.back().substr(10));
    }
    EXPECT_EQ(rotated_log_files(folder.path()), c.rotated_names) << c.lines << " lines";
    // What the kept files hold is exactly the newest lines, in order.
    const std::vector<std::string> kept(written.end() - static_cast<long>(c.rotated_names.size()) - 1, written.end());
    EXPECT_EQ(all_logged_lines(folder.path()), kept) << c.lines << " lines";
  }
}

}  // namespace
}  // namespace brelto::logging
