/*
 * Recognises deep links on a launch's command line and keeps the latest. url_scheme checks a URL's
 * scheme and characters. deep_link_from_args accepts exactly one argument after the program whose
 * scheme matches a configured one, ignoring case. handle_deep_link_args stores that URL in a
 * process-wide, mutex-guarded slot, then emits it to the page; current_deep_link reads the slot
 * under the same mutex. deep_link_desktop_entry renders a desktop entry, which
 * register_deep_link_desktop_entry writes atomically into an "applications" folder.
 */
#include "platform/deep_link.hpp"

#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "platform/host.hpp"

namespace brelto::platform {

namespace {

bool is_scheme_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_digit(char c) { return c >= '0' && c <= '9'; }

// ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool is_scheme_name(std::string_view name) {
  // The first character must be a letter, so "" and "1ab" fail while "a+b.c-1" passes.
  if (name.empty() || !is_scheme_letter(name.front())) return false;
  for (char c : name) {
    if (!is_scheme_letter(c) && !is_scheme_digit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Holds only the most recent link; each handled link replaces the previous one.
struct DeepLinkStore {
  std::mutex mutex;
  std::optional<std::string> current;
};

DeepLinkStore& store() {
  // A function-local static, constructed on first use with thread-safe initialisation.
  static DeepLinkStore instance;
  return instance;
}

// A desktop entry's Exec argument: quoted, with the characters the quoting
// rules reserve escaped, then escaped again as a string value.
std::string exec_argument(std::string_view arg) {
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') {
      value += "\\\\";
    } else if (c == '%') {
      value += "%%";
    } else {
      value += c;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  auto colon = url.find(':');
  // A colon must be present with at least one character after it: "app" and "app:" fail, "app:x"
  // passes.
  if (colon == std::string_view::npos || colon + 1 >= url.size()) return std::nullopt;
  std::string_view scheme = url.substr(0, colon);
  if (!is_scheme_name(scheme)) return std::nullopt;
  // Scans the whole URL, scheme included, rejecting bytes up to 0x20 and 0x7f; bytes from 0x80
  // pass here.
  for (char c : url) {
    // A URL holds no white space or control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
  }
  // Lower-cased so callers can compare against configured schemes without regard to case.
  return ascii_lowercase(scheme);
}

std::optional<std::string> deep_link_from_args(const std::vector<std::string>& args,
                                               const std::vector<std::string>& schemes) {
  // args[0] is the program; any launch with other than exactly one further argument, or a
  // non-UTF-8 one, is not a deep link.
  if (args.size() != 2 || !is_valid_utf8(args[1])) return std::nullopt;
  auto scheme = url_scheme(args[1]);
  if (!scheme) return std::nullopt;
  for (const auto& known : schemes) {
    // Returns the argument exactly as given, not lower-cased.
    if (ascii_lowercase(known) == *scheme) return args[1];
  }
  return std::nullopt;
}

bool handle_deep_link_args(AppHandle& app, const std::vector<std::string>& args) {
  auto url = deep_link_from_args(args, app.context().deep_link_schemes);
  if (!url) return false;
  {
    // The link is stored before the event is emitted, so the slot already holds this URL when the
    // event is sent.
    std::lock_guard lock(store().mutex);
    store().current = *url;
  }
  (void)app.emit_all("deep-link://new-url", nlohmann::json::array({*url}).dump());
  return true;
}

std::optional<std::string> current_deep_link() {
  std::lock_guard lock(store().mutex);
  return store().current;
}

Result<std::string> deep_link_desktop_entry(const std::filesystem::path& executable,
                                            const std::vector<std::string>& schemes) {
  const std::string program = executable.string();
  // Empty, non-UTF-8 and control-character paths all give the same error text.
  if (program.empty() || !is_valid_utf8(program)) return fail("the executable's path cannot go into a desktop entry");
  for (char c : program) {
    // Unlike url_scheme, a space is accepted here; exec_argument quotes it.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return fail("the executable's path cannot go into a desktop entry");
    }
  }
  std::string mime_types;
  for (const auto& scheme : schemes) {
    // One invalid scheme fails the whole entry. Each valid one adds a lower-cased handler, so
    // ["App","b"] gives "x-scheme-handler/app;x-scheme-handler/b;".
    if (!is_scheme_name(scheme)) return fail("not a URL scheme name: " + scheme);
    mime_types += "x-scheme-handler/" + ascii_lowercase(scheme) + ";";
  }
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=brelto\n"
         "NoDisplay=true\n"
         "Exec=" + exec_argument(program) + " %u\n"
         "MimeType=" + mime_types + "\n";
}

Status register_deep_link_desktop_entry(const std::filesystem::path& data_home,
                                        const std::filesystem::path& executable,
                                        const std::vector<std::string>& schemes) {
  // With no schemes nothing is written and the call succeeds.
  if (schemes.empty()) return {};
  auto entry = deep_link_desktop_entry(executable, schemes);
  if (!entry) return fail(std::move(entry).error());
  const std::filesystem::path folder = data_home / "applications";
  std::error_code error;
  // Succeeds without error when the folder already exists.
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot create " + folder.string() + ": " + error.message());
  auto written = write_file_atomically(folder / kDeepLinkDesktopFile, *entry);
  if (!written) return fail("cannot write " + (folder / kDeepLinkDesktopFile).string() + ": " + written.error().message());
  return {};
}

}  // namespace brelto::platform
