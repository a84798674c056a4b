/*
 * Tests check_write_tripwire, which refuses a write when the new text holds a runaway run of
 * backslash escapes or of one repeated character. When there is an old text, the limits are
 * measured against it. measure_text_runs supplies the numbers. A refusal carries the rule name and
 * a compact JSON detail, which tripwire_error_text prefixes.
 */
#include "note_file/tripwire.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "note_file/tripwire_record.hpp"

namespace brelto::vault {
namespace {

// `count` backslashes before `after`, padded with text to at least `size`
// bytes.
std::string escapes(std::size_t count, char after, std::size_t size = 0) {
  // For escapes(511, '_', 2000) this gives 512 bytes, then a space and 1487 'x' to reach 2000.
  std::string text = std::string(count, '\\') + after;
  if (text.size() < size) text += " " + std::string(size - text.size() - 1, 'x');
  return text;
}

// Adds 10 bytes of text around the run, so repeated(65536) is 65546 bytes, as the detail below
// shows.
std::string repeated(std::size_t count) { return "start " + std::string(count, 'z') + " end"; }

std::optional<std::string> rule(std::optional<std::string_view> old_text, const std::string& new_text) {
  auto refusal = note_file::check_write_tripwire(old_text, new_text);
  return refusal ? std::optional<std::string>(refusal->rule) : std::nullopt;
}

TEST(Tripwire, SizeFloor) {
  EXPECT_EQ(rule(std::nullopt, escapes(510, '*')), std::nullopt);          // 511 bytes
  // The limit applies to each run, not to the total: runs of 511 and 1 pass although the text is
  // 514 bytes.
  EXPECT_EQ(rule(std::nullopt, escapes(511, '*') + "\\*"), std::nullopt);  // runs of 511 and 1
  EXPECT_EQ(rule(std::nullopt, escapes(512, '*')), "escape-explosion");    // 513 bytes
}

TEST(Tripwire, EscapeRuleWithoutOldText) {
  EXPECT_EQ(rule(std::nullopt, escapes(512, '_')), "escape-explosion");
  EXPECT_EQ(rule(std::nullopt, escapes(511, '_', 2000)), std::nullopt);
  // Backslashes before a character outside *[]_`~ are not counted as escapes.
  EXPECT_EQ(rule(std::nullopt, escapes(600, 'a')), std::nullopt);
  for (char escapable : std::string("*[]_`~")) {
    EXPECT_EQ(rule(std::nullopt, escapes(512, escapable)), "escape-explosion") << escapable;
  }
  EXPECT_EQ(rule(std::nullopt, std::string(600, '\\')), std::nullopt);  // at the end: not counted
}

TEST(Tripwire, EscapeRuleAgainstOldText) {
  const std::string old300 = escapes(300, '*');
  EXPECT_EQ(rule(old300, escapes(599, '*')), std::nullopt);
  EXPECT_EQ(rule(old300, escapes(600, '*')), "escape-explosion");
  // An old text with no run gives no extra allowance, so the limit is the same as with no old
  // text.
  EXPECT_EQ(rule(std::string("plain"), escapes(512, '*')), "escape-explosion");
}

TEST(Tripwire, RepeatRule) {
  EXPECT_EQ(rule(std::nullopt, repeated(65535)), std::nullopt);
  EXPECT_EQ(rule(std::nullopt, repeated(65536)), "repeat-explosion");
  const std::string old40k = repeated(40000);
  EXPECT_EQ(rule(old40k, repeated(70000)), std::nullopt);
  EXPECT_EQ(rule(old40k, repeated(80000)), "repeat-explosion");
  // Newlines count as a repeated character like any other.
  EXPECT_EQ(rule(std::nullopt, std::string(70000, '\n')), "repeat-explosion");
}

TEST(Tripwire, EscapeRuleWinsAndDetailIsExact) {
  const std::string both = escapes(70000, '*');
  // This text trips both rules and the escape rule is reported; bytes_before is 2 and
  // old_longest_run is 1, since each character of "ab" is a run of one.
  auto refusal = note_file::check_write_tripwire(std::string_view("ab"), both);
  ASSERT_TRUE(refusal.has_value());
  EXPECT_EQ(refusal->rule, "escape-explosion");
  EXPECT_EQ(refusal->detail, R"({"rule":"escape-explosion","bytes_before":2,"bytes_after":70001,"longest_run":70000,)"
                             R"("runaway_escape_run":70000,"old_longest_run":1,"old_runaway_escape_run":0})");
  EXPECT_EQ(note_file::tripwire_error_text(*refusal), "brelto_tripwire: escape-explosion " + refusal->detail);

  auto fresh = note_file::check_write_tripwire(std::nullopt, repeated(65536));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(note_file::tripwire_error_text(*fresh),
            R"(brelto_tripwire: repeat-explosion {"rule":"repeat-explosion","bytes_before":0,"bytes_after":65546,)"
            R"("longest_run":65536,"runaway_escape_run":0,"old_longest_run":0,"old_runaway_escape_run":0})");
}

TEST(Tripwire, Metrics) {
  const note_file::TextRunMetrics aab = note_file::measure_text_runs("aa\nb");
  EXPECT_EQ(json::write_compact(aab),
            R"({"bytes":4,"chars":4,"max_line_len":2,"longest_run":2,"run_char":"a","runaway_escape_run":0})");
  EXPECT_EQ(json::write_compact(note_file::measure_text_runs("")),
            R"({"bytes":0,"chars":0,"max_line_len":0,"longest_run":0,"run_char":"","runaway_escape_run":0})");
  EXPECT_EQ(note_file::measure_text_runs(std::string(10000, '\n')).longest_run, 10000u);

  const note_file::TextRunMetrics tie = note_file::measure_text_runs("xxyy");
  EXPECT_EQ(tie.run_char, "x");  // the earlier of two equal runs
  const note_file::TextRunMetrics wide = note_file::measure_text_runs("\xC3\xA9\xC3\xA9\xC3\xA9 ab\r\ncd");
  EXPECT_EQ(wide.bytes, 13u);
  EXPECT_EQ(wide.chars, 10u);
  // Line length counts characters, not bytes: three two-byte characters, the space, "ab" and the
  // CR make 7.
  EXPECT_EQ(wide.max_line_len, 7u);  // the CR counts
  EXPECT_EQ(wide.longest_run, 3u);
  EXPECT_EQ(wide.run_char, "\xC3\xA9");
  // The text holds two backslashes before '*', three before 'x' and one before '`'; the run before
  // 'x' is no escape, so the longest counted run is 2.
  EXPECT_EQ(note_file::measure_text_runs("\\\\*\\\\\\x\\`").runaway_escape_run, 2u);
}

}  // namespace
}  // namespace brelto::vault
