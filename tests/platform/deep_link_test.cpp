// The deep-link service: which launches carry a deep link, the event it
// sends, and the desktop entry that registers the schemes for the user.

#include "platform/deep_link.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_folder.hpp"
#include "support/windowed_app.hpp"

namespace brelto::platform {
namespace {

namespace fs = std::filesystem;

// From the cases, a deep link needs exactly one argument after the program path. That argument
// must start with a listed scheme, matched regardless of case, and have something after the colon.
// A space, a leading digit or a scheme that appears later in a path rules it out.
TEST(DeepLink, OnlyALoneUrlOfOurSchemeIsADeepLink) {
  const std::vector<std::string> schemes{"brelto"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  } cases[] = {
      {{"/bin/brelto", "brelto://open?vault=a"}, "brelto://open?vault=a"},
      {{"/bin/brelto", "BRELTO:note/x"}, "BRELTO:note/x"},
      {{"/bin/brelto"}, std::nullopt},
      {{"/bin/brelto", "brelto://a", "b.md"}, std::nullopt},
      {{"/bin/brelto", "https://example.test/"}, std::nullopt},
      {{"/bin/brelto", "brelto:"}, std::nullopt},
      {{"/bin/brelto", "brelto://a b"}, std::nullopt},
      {{"/bin/brelto", "notes/brelto://x.md"}, std::nullopt},
      {{"/bin/brelto", "1brelto://x"}, std::nullopt},
      {{"/bin/brelto", "a.md"}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Labels a failing case by its first argument, or by "(none)" when the program path stands
    // alone.
    EXPECT_EQ(deep_link_from_args(c.args, schemes), c.link) << (c.args.size() > 1 ? c.args[1] : "(none)");
  }
}

TEST(DeepLink, ADeepLinkBecomesCurrentAndReachesThePage) {
  AppContext context;
  context.deep_link_schemes = {"brelto"};
  // WindowedApp records each emitted event as a string, which lets the test read exactly what
  // reached the page.
  test_support::WindowedApp app({}, context);
  // An argument with another scheme returns false and emits nothing.
  EXPECT_FALSE(handle_deep_link_args(app, {"/bin/brelto", "other://x"}));
  EXPECT_TRUE(app.events().empty());
  EXPECT_TRUE(handle_deep_link_args(app, {"/bin/brelto", "brelto://first"}));
  EXPECT_TRUE(handle_deep_link_args(app, {"/bin/brelto", "brelto://second\"q"}));
  // Each handled link replaces the current one. The recorded events show one event per link, in
  // arrival order, carrying the link as a one-element JSON array with its quote escaped.
  EXPECT_EQ(current_deep_link(), "brelto://second\"q");
  EXPECT_EQ(app.events(), (std::vector<std::string>{R"(* deep-link://new-url ["brelto://first"])",
                                                    R"(* deep-link://new-url ["brelto://second\"q"])"}));
  // A page that cannot be reached changes nothing but the event.
  app.fail_emits(true);
  // Even with emitting made to fail, handling returns true and the link still becomes current.
  EXPECT_TRUE(handle_deep_link_args(app, {"/bin/brelto", "brelto://third"}));
  EXPECT_EQ(current_deep_link(), "brelto://third");
}

TEST(DeepLink, TheDesktopEntryHandsTheSchemesUrlsToTheExecutable) {
  // The quoted Exec path keeps its space intact, %u passes the opened URL, and each scheme becomes
  // an x-scheme-handler entry ending in ";".
  auto entry = deep_link_desktop_entry("/opt/My Apps/brelto", {"brelto"});
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(*entry,
            "[Desktop Entry]\nType=Application\nName=brelto\nNoDisplay=true\n"
            "Exec=\"/opt/My Apps/brelto\" %u\nMimeType=x-scheme-handler/brelto;\n");
  // Characters the Exec quoting reserves are escaped twice over, and a
  // percent sign is doubled.
  auto odd = deep_link_desktop_entry("/opt/a$b\"c\\d%e/brelto", {"brelto"});
  ASSERT_TRUE(odd);
  // Traced through the file text: "$" becomes \\$, a quote becomes \\\", a backslash becomes four
  // backslashes, and "%" becomes "%%".
  EXPECT_NE(odd->find("Exec=\"/opt/a\\\\$b\\\\\"c\\\\\\\\d%%e/brelto\" %u\n"), std::string::npos) << *odd;

  // A newline in the path, or a space, semicolon or newline in a scheme, is refused, so the entry
  // cannot gain extra lines or a malformed MimeType.
  EXPECT_FALSE(deep_link_desktop_entry("/opt/brelto\nExec=/bin/evil", {"brelto"}));
  EXPECT_FALSE(deep_link_desktop_entry("/opt/brelto", {"bre lto"}));
  EXPECT_FALSE(deep_link_desktop_entry("/opt/brelto", {"brelto;\nExec=x"}));
}

TEST(DeepLink, RegistrationWritesTheEntryIntoTheUsersApplications) {
  test_support::TempFolder temp("brelto-deep-link");
  const fs::path data_home = temp.path() / "share";
  // data_home does not exist yet, so registration must create the applications folder beneath it.
  ASSERT_TRUE(register_deep_link_desktop_entry(data_home, "/opt/brelto/brelto", {"brelto"}));
  std::ifstream in(data_home / "applications" / std::string(kDeepLinkDesktopFile));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("MimeType=x-scheme-handler/brelto;\n"), std::string::npos);
  EXPECT_NE(text.str().find("Exec=\"/opt/brelto/brelto\" %u\n"), std::string::npos);
  // Written again, the same.
  ASSERT_TRUE(register_deep_link_desktop_entry(data_home, "/opt/brelto/brelto", {"brelto"}));
  // Writing a second time replaces the entry, leaving one file named kDeepLinkDesktopFile.
  EXPECT_EQ(test_support::names_in(data_home / "applications"), std::vector<std::string>{std::string(kDeepLinkDesktopFile)});
}

}  // namespace
}  // namespace brelto::platform
