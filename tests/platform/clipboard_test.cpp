// The clipboard programs as children: exact output, failures in the page's
// words, the time limit, large texts both ways, and a round trip through a
// real X clipboard (Xvfb and xclip).

#include "platform/clipboard.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process.hpp"
#include "support/scoped_env_var.hpp"
#include "support/xvfb_server.hpp"
#include "support/temp_folder.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

// Wraps a shell script as the argument vector for /bin/sh -c, so each case acts as a clipboard
// program whose output, error stream and exit status the test decides.
std::vector<std::string> clip_script(const std::string& script) { return {"/bin/sh", "-c", script}; }

// Reads the file in binary mode so carriage returns and multi-byte characters come back byte for
// byte; a file that cannot be opened yields an empty string.
std::string slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Clipboard, ReadAnswersTheProgramsOutputExactly) {
  struct Case {
    const char* script;
    std::string expected;
  } cases[] = {
      {"printf 'one\\ntwo\\n'", "one\ntwo\n"},
      {"printf ''", ""},
      {"printf '  padded\\r\\n'", "  padded\r\n"},
      {"printf 'a\\377b'", "a\xEF\xBF\xBD" "b"},
  };
  // The cases show that read_clipboard_text keeps trailing newlines, leading spaces and carriage
  // returns, that empty output is a success with empty text, and that the lone byte 0xFF comes
  // back as the three-byte UTF-8 replacement character.
  for (const auto& c : cases) {
    auto text = read_clipboard_text(clip_script(c.script));
    ASSERT_TRUE(text) << c.script << ": " << text.error();
    EXPECT_EQ(*text, c.expected) << c.script;
  }
}

TEST(Clipboard, FailuresAreReportedInThePagesWords) {
  struct Case {
    const char* script;
    const char* expected;
  } cases[] = {
      {"printf '  \\n\\t' >&2; exit 1", "Native clipboard command failed"},
      {"exit 3", "Native clipboard command failed"},
      {"printf ' no clipboard here \\n' >&2; exit 1", "Native clipboard command failed: no clipboard here"},
      {"printf 'out'; printf 'bad \\377' >&2; exit 2", "Native clipboard command failed: bad \xEF\xBF\xBD"},
  };
  // Each script is run as a reader and again as a writer. The expected messages show that text on
  // the error stream is trimmed, dropped when it is only whitespace, and decoded with bad bytes
  // replaced. Standard output and the exit code never appear in the message.
  for (const auto& c : cases) {
    auto text = read_clipboard_text(clip_script(c.script));
    ASSERT_FALSE(text) << c.script;
    EXPECT_EQ(text.error(), c.expected) << c.script;
    // The "cat >/dev/null; " prefix drains the written "x" before the script fails, so the
    // writer's error comes from the script's own exit.
    auto written = write_clipboard_text(clip_script(std::string("cat >/dev/null; ") + c.script), "x");
    ASSERT_FALSE(written) << c.script;
    EXPECT_EQ(written.error(), c.expected) << c.script;
  }
}

TEST(Clipboard, AProgramThatDoesNotEndIsStoppedAtTheLimit) {
  // The default limit is pinned at 2000 ms. The calls below pass 200 ms so the test ends quickly,
  // and the message names the limit that was actually used.
  EXPECT_EQ(kClipboardTimeLimit, std::chrono::milliseconds(2000));
  // exec replaces the shell with sleep, so the process stopped at the limit is the sleeping one
  // itself.
  auto text = read_clipboard_text(clip_script("exec sleep 30"), std::chrono::milliseconds(200));
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error(), "Native clipboard command timed out after 200ms");
  auto written = write_clipboard_text(clip_script("exec sleep 30"), "", std::chrono::milliseconds(200));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Native clipboard command timed out after 200ms");
}

TEST(Clipboard, AMissingProgramIsNamedByTheStep) {
  auto text = read_clipboard_text({"brelto-no-such-clipboard-program"});
  ASSERT_FALSE(text);
  // rfind(prefix, 0) == 0 tests for a prefix. Reading and writing name different steps, and each
  // message goes on to give the OS cause.
  EXPECT_EQ(text.error().rfind("Failed to read native clipboard text: ", 0), 0u) << text.error();
  EXPECT_NE(text.error().find("No such file"), std::string::npos) << text.error();
  auto written = write_clipboard_text({"brelto-no-such-clipboard-program"}, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().rfind("Failed to open native clipboard command: ", 0), 0u) << written.error();
  EXPECT_NE(written.error().find("No such file"), std::string::npos) << written.error();
}

TEST(Clipboard, WriteFeedsTheTextUnchangedThenEndOfFile) {
  test_support::TempFolder temp("brelto-clipboard");
  const fs::path file = temp.path() / "clip";
  // Empty, multi-byte, and larger than any pipe buffer (the program only
  // writes its error stream after reading everything).
  std::string large(3 * 1024 * 1024 + 7, 'z');
  // Puts a newline every 4096 bytes, at offsets 0, 4096, 8192 and so on, so the 3145735-byte text
  // is not one single line.
  for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = '\n';
  for (const std::string& text : {std::string(), std::string("Grüße\r\n\xE2\x9C\x93"), large}) {
    // The 30-second limit replaces the 2000 ms default, leaving time for the megabytes to pass
    // through the pipe.
    auto written = write_clipboard_text(clip_script("cat > '" + file.string() + "'"), text, std::chrono::seconds(30));
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(slurp(file), text);
  }
}

TEST(Clipboard, ALargeClipboardIsReadWhole) {
  // Far more than a pipe holds, with chatter on the error stream as well.
  auto text = read_clipboard_text(clip_script("head -c 1048576 /dev/zero | tr '\\0' 'q'; head -c 200000 /dev/zero >&2"),
                                  std::chrono::seconds(30));
  // The check below passes only if standard output arrives whole and none of the 200000
  // error-stream bytes are mixed into the text.
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, std::string(1048576, 'q'));
}

TEST(Clipboard, RoundTripThroughTheXClipboard) {
  test_support::XvfbServer x;
  // An empty display means no Xvfb server could be started, so the round trip is skipped rather
  // than failed.
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb or xclip here";
  test_support::ScopedEnvVar display("DISPLAY", x.display());
  // Unsetting WAYLAND_DISPLAY makes system_clipboard_programs pick the X programs, which the xclip
  // check below confirms.
  test_support::ScopedEnvVar wayland("WAYLAND_DISPLAY", std::nullopt);
  const ClipboardPrograms programs = system_clipboard_programs();
  ASSERT_EQ(programs.write.front(), "xclip");

  // Over 64 KiB, so neither side may wait with a full pipe.
  std::string text = "first line\nÄ ✓\n";
  while (text.size() < 200 * 1024) text += "more text, line after line\n";
  // The text grows past 200 KiB, which is far beyond 64 KiB.
  auto written = write_clipboard_text(programs.write, text);
  ASSERT_TRUE(written) << written.error();
  auto read = read_clipboard_text(programs.read);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, text);

  // A second, shorter write must replace the clipboard rather than add to it, so the read gives
  // back "short" alone.
  ASSERT_TRUE(write_clipboard_text(programs.write, "short"));
  auto again = read_clipboard_text(programs.read);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, "short");
}

TEST(Clipboard, WaylandSessionsUseTheWaylandPrograms) {
  // Only WAYLAND_DISPLAY is set. The Wayland pair is expected whatever DISPLAY holds in the
  // surrounding environment.
  test_support::ScopedEnvVar wayland("WAYLAND_DISPLAY", "wayland-0");
  const ClipboardPrograms programs = system_clipboard_programs();
  EXPECT_EQ(programs.read, (std::vector<std::string>{"wl-paste", "--no-newline"}));
  EXPECT_EQ(programs.write, (std::vector<std::string>{"wl-copy"}));
}

}  // namespace
}  // namespace brelto::platform
