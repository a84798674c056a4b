/*
 * Makes the page's short build label from version text, reads the host's title-bar double-click
 * preference by running the defaults program, and checks for a sandbox marker file. build_label
 * tries the date-build form, then the calendar form, then the plain triple, using split_dots and
 * parse_version_triple for each. titlebar_double_click_action reads one preference and asks for a
 * second only when the first is absent or unrecognised. Both preferences go through
 * titlebar_action_from.
 */
#include "app_info/app_info.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vector>

#include "base/text.hpp"
#include "platform/process.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::app_info {

namespace {

bool all_ascii_digits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps empty parts, so the part count always matches the dots: "1..2" gives "1", "", "2", and ""
// gives one empty part.
std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, dot - start));
    start = dot + 1;
  }
}

// The whole text must parse. A value above 4294967295 makes from_chars report result_out_of_range,
// giving none.
std::optional<std::uint32_t> as_u32(std::string_view digits) {
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// A preference read can hang only if the program does; the event loop waits
// at most this long for it.
constexpr std::chrono::seconds kPreferenceReadLimit{5};

}  // namespace

std::optional<VersionTriple> parse_version_triple(std::string_view text) {
  auto parts = split_dots(text);
  if (parts.size() != 3) return std::nullopt;
  for (auto part : parts) {
    if (part.empty() || !all_ascii_digits(part)) return std::nullopt;
  }
  return VersionTriple{std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
}

std::string build_label(std::string_view version) {
  const std::string_view v = text::trim_white_space(version);
  if (v.empty()) return "b?";

  // Date-build form: 1.202512.14 is build 14.
  auto parts = split_dots(v);
  // A middle part of six or more digits marks a date build: "1.202512.14" gives "b14". This runs
  // before '+' and '-' are cut, so the last part must be bare digits.
  if (parts.size() == 3 && parts[1].size() >= 6 && all_ascii_digits(parts[1]) && !parts[2].empty() &&
      all_ascii_digits(parts[2])) {
    return "b" + std::string(parts[2]);
  }

  // Build metadata after '+' goes first, then the pre-release after the first '-':
  // "2025.1.5-alpha.3+x" gives core "2025.1.5" and pre "alpha.3".
  const std::string_view c = v.substr(0, v.find('+'));
  const std::size_t dash = c.find('-');
  const std::string_view core = c.substr(0, dash);
  const bool has_pre = dash != std::string_view::npos;
  const std::string_view pre = has_pre ? c.substr(dash + 1) : std::string_view();
  const bool alpha = has_pre && pre.size() >= 6 && pre.starts_with("alpha.");
  const auto triple = parse_version_triple(core);

  // Calendar form: 2025.1.5 with its pre-release kinds.
  if (triple && triple->major.size() == 4) {
    auto minor = as_u32(triple->minor);
    auto patch = as_u32(triple->patch);
    // Four ASCII digits always parse, so this dereference holds. Numbers are reprinted, which
    // drops leading zeros: "2025.01.05" becomes "2025.1.5".
    std::uint32_t major = *as_u32(triple->major);
    if (minor && patch) {
      const std::string t = std::to_string(major) + "." + std::to_string(*minor) + "." + std::to_string(*patch);
      if (!has_pre) return t;
      if (alpha) return "Alpha " + t + "." + std::string(pre.substr(6));
      // A "stable." pre-release shows as the bare triple. Any other pre-release, or a minor or
      // patch too big for 32 bits, falls through to the forms below, which use the original text.
      if (pre.size() >= 7 && pre.starts_with("stable.")) return t;
    }
  }

  if (!triple) return "b?";
  if (!has_pre && (c == "0.1.0" || c == "0.0.0")) return "dev";
  if (alpha) return "Alpha " + std::string(c);
  // Any other valid triple keeps its raw text: "0.2.2-1491" gives "v0.2.2-1491".
  return "v" + std::string(c);
}

std::optional<std::string> read_global_user_default(const std::string& key) {
  platform::ProcessOptions invocation;
  invocation.argv = {"defaults", "read", "-g", key};
  invocation.stderr_mode = platform::OutputMode::Null;
  // The error stream is discarded, and a run still going after five seconds counts as no value.
  auto output = platform::run_to_completion(invocation, {}, kPreferenceReadLimit);
  if (!output || output->timed_out || !output->status.success()) return std::nullopt;
  // The UTF-8 check comes before trimming, so a value with any invalid byte is dropped whole.
  if (!text::is_utf8(output->stdout_text)) return std::nullopt;
  std::string_view value = text::trim_white_space(output->stdout_text);
  if (value.empty()) return std::nullopt;
  return std::string(value);
}

TitlebarAction titlebar_action_from(const std::optional<std::string>& action_on_double_click,
                                    const std::optional<std::string>& miniaturize_on_double_click) {
  if (action_on_double_click) {
    const std::string action = ascii_lowercase(*action_on_double_click);
    // Case is folded first, so "Maximize" and "maximize" both zoom. An unknown value moves on to
    // the second preference.
    if (action == "fill" || action == "zoom" || action == "maximize") return TitlebarAction::Zoom;
    if (action == "minimize") return TitlebarAction::Minimize;
    if (action == "none" || action == "no action" || action == "do nothing") return TitlebarAction::Nothing;
  }
  if (miniaturize_on_double_click) {
    const std::string flag = ascii_lowercase(*miniaturize_on_double_click);
    if (flag == "1" || flag == "yes" || flag == "true") return TitlebarAction::Minimize;
  }
  // Zoom is the result when neither preference decides, including when both are absent.
  return TitlebarAction::Zoom;
}

TitlebarAction titlebar_double_click_action() {
  auto action = read_global_user_default("AppleActionOnDoubleClick");
  auto decided = titlebar_action_from(action, std::nullopt);
  // The second preference is asked only when the first decided nothing.
  if (action) {
    const std::string lowered = ascii_lowercase(*action);
    // This list must match the values titlebar_action_from recognises. A value missing here would
    // be ignored in favour of the second preference.
    for (const char* known : {"fill", "zoom", "maximize", "minimize", "none", "no action", "do nothing"}) {
      if (lowered == known) return decided;
    }
  }
  return titlebar_action_from(std::nullopt, read_global_user_default("AppleMiniaturizeOnDoubleClick"));
}

bool is_running_in_flatpak(const std::filesystem::path& marker) {
  struct stat attributes {};
  return ::stat(marker.c_str(), &attributes) == 0;
}

}  // namespace brelto::app_info
