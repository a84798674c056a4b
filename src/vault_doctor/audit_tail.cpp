/*
 * Reads the newest audit entries without changing anything on disk. The day files are listed and
 * sorted by name, then read from the last one back. Within each file, lines are taken from the
 * bottom up by `previous_line` until `limit` entries are gathered. A missing folder gives an empty
 * list, while a failure to list the folder or read a file fails the whole read.
 */
#include "vault_doctor/audit_tail.hpp"

#include <algorithm>
#include <string_view>
#include <system_error>

#include <fmt/core.h>

#include "base/text.hpp"
#include "json/record.hpp"
#include "log/log.hpp"
#include "paths/path_forms.hpp"
#include "paths/path_text.hpp"
#include "platform/durable_file.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"
#include "vault_doctor/audit_entry_record.hpp"
#include "vault_doctor/log_targets.hpp"
#include "vault_doctor/paths.hpp"

namespace brelto::vault_doctor {

namespace {



std::string read_failure(const std::filesystem::path& path, std::string_view cause) {
  return fmt::format("Failed to read {}: {}", paths::path_to_text(path), cause);
}

bool is_day_file(const std::filesystem::path& path) {
  const auto name = paths::path_file_name(path);
  if (!name) return false;
  const auto extension = paths::file_name_extension(*name);
  // Any name whose last extension is "jsonl" counts as a day file.
  return extension && *extension == "jsonl";
}

// The day files of the folder in ascending name order, which is the order
// of their days.
Result<std::vector<std::filesystem::path>> list_day_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return fail(read_failure(folder, ec.message()));
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_day_file(it->path())) files.push_back(it->path());
  }
  // The directory iterator gives no defined order, which is why the names are sorted here.
  std::sort(files.begin(), files.end(),
            [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
  return files;
}

// The line that ends at `end` (exclusive, before its line feed), without a
// carriage return at its end; `end` moves to the end of the line before it.
std::string_view previous_line(std::string_view text, std::size_t& end) {
  // The search starts at `end - 1`, so the feed that ends this line is not found again. Example:
  // for "a\nbc\n" with end 4, it finds the feed at 1, returns "bc" and sets end to 1. The next
  // call returns "a" and sets end to npos.
  const std::size_t feed = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
  const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
  std::string_view line = text.substr(start, end - start);
  if (line.ends_with('\r')) line.remove_suffix(1);
  // npos once the text's first line has been returned, which ends the caller's loop.
  end = start == 0 ? std::string_view::npos : start - 1;
  return line;
}

}  // namespace

std::size_t effective_audit_limit(std::optional<std::uint64_t> limit) {
  if (!limit) return kDefaultAuditTailLimit;
  // Example: no limit gives 50, 1000 gives 500, and 0 gives 0.
  return static_cast<std::size_t>(std::min<std::uint64_t>(*limit, kMaxAuditTailLimit));
}

Result<std::vector<AuditEntry>> read_audit_tail(const std::filesystem::path& doctor_root, std::size_t limit) {
  const auto folder = audit_dir(doctor_root);
  std::error_code ec;
  (void)std::filesystem::status(folder, ec);
  if (ec) return std::vector<AuditEntry>{};
  auto files = list_day_files(folder);
  if (!files) return fail(std::move(files).error());

  std::vector<AuditEntry> entries;
  // Newest day first; an older file is read only if the newer ones left room under the limit.
  for (auto file = files->rbegin(); file != files->rend(); ++file) {
    auto content = platform::read_file(*file);
    if (!content) return fail(read_failure(*file, content.error()));
    // A file with invalid UTF-8 fails the whole read instead of being skipped.
    if (!is_valid_utf8(*content)) return fail(read_failure(*file, "stream did not contain valid UTF-8"));
    if (append_audit_day_entries(*content, *file, limit, entries)) return entries;
  }
  return entries;
}

bool append_audit_day_entries(std::string_view text, const std::filesystem::path& file, std::size_t limit,
                              std::vector<AuditEntry>& entries) {
  // A file that ends with a line feed has no empty last line.
  std::size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  if (text.empty()) end = std::string_view::npos;
  while (end != std::string_view::npos) {
    const std::string_view line = previous_line(text, end);
    // The check comes after a line is taken, so true means a real line was left unread. With limit
    // 0, the first line is taken, left unread, and true is returned at once.
    if (entries.size() >= limit) return true;
    // Lines holding only white space, an empty line between two feeds included, are skipped
    // without a warning.
    if (text::trim_white_space(line).empty()) continue;
    auto entry = json::read<AuditEntry>(line);
    if (!entry) {
      log::warn(kAuditTarget, "[doctor] unreadable audit line in {}: {}", paths::path_to_text(file), entry.error());
      continue;
    }
    entries.push_back(std::move(*entry));
  }
  return false;
}

Result<std::vector<AuditEntry>> doctor_audit_tail(const std::optional<std::filesystem::path>& doctor_root,
                                                  std::optional<std::uint64_t> limit) {
  if (!doctor_root) return std::vector<AuditEntry>{};
  return read_audit_tail(*doctor_root, effective_audit_limit(limit));
}

}  // namespace brelto::vault_doctor
