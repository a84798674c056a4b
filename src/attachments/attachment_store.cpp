/*
 * Places new attachments in dated folders below the vault root and names each file after one clock
 * reading plus a sanitised form of the requested name. new_attachment_path and
 * store_new_attachment both read the instant, create and check the dated folder, then build names
 * through name_in_folder. store_new_attachment hands each candidate path to a caller-supplied
 * creator and moves to a later millisecond while the creator reports that the file exists.
 * write_attachment_bytes is that loop with an exclusive atomic write. The clock is a per-thread
 * override installed by ScopedAttachmentClock, or the system clock when none is set.
 */
#include "attachments/attachment_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/core.h>

#include "attachments/attachment_create.hpp"
#include "attachments/attachment_store_testing.hpp"
#include "base/atomic_file.hpp"
#include "base/path_compare.hpp"
#include "text/unicode.hpp"
#include "text/utf8.hpp"

namespace brelto::attachments {

namespace fs = std::filesystem;

namespace {

// Points at the clock a ScopedAttachmentClock installed, or is null for the system clock; being
// thread_local, one test's override never reaches other threads.
thread_local const testing::WallClock* attachment_clock_override = nullptr;

std::chrono::system_clock::time_point attachment_clock_now() {
  if (attachment_clock_override != nullptr) return (*attachment_clock_override)();
  return std::chrono::system_clock::now();
}

// Every character but a Unicode letter or digit, "." and "_" becomes one
// "_"; so does each ill-formed byte sequence. Nothing else changes.
std::string sanitised_attachment_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t start = at;
    // Accepted characters are copied as their original bytes, from start to the new position, so
    // multi-byte letters stay whole: "é 1.png" becomes "é_1.png".
    const std::optional<char32_t> c = text::next_code_point(name, at);
    if (c && (*c == U'.' || *c == U'_' || text::is_alphanumeric(*c))) {
      out.append(name.substr(start, at - start));
    } else {
      out.push_back('_');
    }
  }
  return out;
}

// Milliseconds since 1970 (0 before), and the local year and month, from
// one reading of the clock.
struct AttachmentInstant {
  std::uint64_t millis = 0;
  int year = 1970;
  int month = 1;
};

AttachmentInstant read_attachment_instant() {
  const auto now = attachment_clock_now();
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  AttachmentInstant instant;
  // A clock before 1970 gives a negative count, clamped to 0 so the unsigned value never wraps.
  instant.millis = since_epoch > 0 ? static_cast<std::uint64_t>(since_epoch) : 0;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The folder uses the local year and month; if localtime_r fails, UTC fills them instead, and if
  // that fails too the zeroed tm yields year 1900, month 1.
  if (::localtime_r(&seconds, &local) == nullptr) ::gmtime_r(&seconds, &local);
  instant.year = local.tm_year + 1900;
  instant.month = local.tm_mon + 1;
  return instant;
}

// The dated folder twice: as a full path for file operations, and as the vault-relative
// "attachments/YYYY/MM" text that callers get back.
struct DatedFolder {
  fs::path full;
  std::string relative;
};

Result<DatedFolder> create_dated_folder(const fs::path& vault_root, const AttachmentInstant& instant) {
  // Zero padding keeps folders sorting in date order: year 2024 and month 3 give
  // "attachments/2024/03".
  const std::string year = fmt::format("{:04}", instant.year);
  const std::string month = fmt::format("{:02}", instant.month);
  DatedFolder folder{vault_root / "attachments" / year / month, fmt::format("attachments/{}/{}", year, month)};
  std::error_code error;
  // create_directories makes any missing parents and reports no error when the folder already
  // exists, so repeated stores share it.
  fs::create_directories(folder.full, error);
  if (error) return fail("Failed to create attachments directory: " + error.message());
  // `attachments` (or a folder below it) may be a link: a new attachment is
  // written into the vault, never into a folder elsewhere.
  const fs::path root = fs::canonical(vault_root, error);
  // Both paths are canonicalised so links and ".." are resolved before comparing; a failure at
  // either step is refused the same way as a folder outside the vault.
  const fs::path resolved = error ? fs::path() : fs::canonical(folder.full, error);
  if (error || !path_inside(resolved, root)) {
    return fail("Failed to create attachments directory: the folder lies outside the vault");
  }
  return folder;
}

// For example, millis 5000 and sanitised "a_b.png" give the file "5000_a_b.png", and a relative
// path of the folder's relative text, "/" and that name.
NewAttachmentPath name_in_folder(const DatedFolder& folder, std::uint64_t millis, const std::string& sanitised) {
  const std::string file_name = fmt::format("{}_{}", millis, sanitised);
  return {folder.full / file_name, folder.relative + "/" + file_name};
}

// How many later milliseconds a store tries when its name is taken.
constexpr int kNameAttempts = 1000;

}  // namespace

namespace testing {

// Saves the override that was current and installs a pointer to this object's own clock_; copying
// is deleted because that pointer refers to this instance.
ScopedAttachmentClock::ScopedAttachmentClock(WallClock clock)
    : clock_(std::move(clock)), previous_(attachment_clock_override) {
  attachment_clock_override = &clock_;
}

// Restores the saved override, so nested scopes must end in reverse order of creation.
ScopedAttachmentClock::~ScopedAttachmentClock() { attachment_clock_override = previous_; }

}  // namespace testing

// Gives one candidate for the current millisecond without checking whether that file exists;
// store_new_attachment is the variant that retries when a name is taken.
Result<NewAttachmentPath> new_attachment_path(const fs::path& vault_root, std::string_view name) {
  const AttachmentInstant instant = read_attachment_instant();
  auto folder = create_dated_folder(vault_root, instant);
  if (!folder) return fail(std::move(folder).error());
  return name_in_folder(*folder, instant.millis, sanitised_attachment_name(name));
}

// The creator must fail with file_exists when the target is taken, since only that error moves on
// to another millisecond; any other error stops the loop, and the reply is error_prefix followed
// by that error's message.
Result<std::string> store_new_attachment(const fs::path& vault_root, std::string_view name,
                                         const CreateAttachmentFile& create,
                                         std::string_view error_prefix) {
  const AttachmentInstant instant = read_attachment_instant();
  auto folder = create_dated_folder(vault_root, instant);
  if (!folder) return fail(std::move(folder).error());
  const std::string sanitised = sanitised_attachment_name(name);
  std::uint64_t millis = instant.millis;
  std::error_code last_error = std::make_error_code(std::errc::file_exists);
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // The clock may have moved on; a taken name never comes back.
    if (attempt > 0) {
      // Takes the later of the next millisecond and the clock: from 5000 with the clock still at
      // 5000 the next try is 5001, but if the clock reads 5007 it jumps to 5007.
      millis = std::max(millis + 1, read_attachment_instant().millis);
    }
    const NewAttachmentPath target = name_in_folder(*folder, millis, sanitised);
    auto created = create(target.full);
    if (created) return target.relative;
    last_error = created.error().code;
    if (last_error != std::errc::file_exists) break;
  }
  // Reached after a non-clash error, or after all 1000 names were taken, in which case the message
  // is that of file_exists.
  return fail(std::string(error_prefix) + last_error.message());
}

Result<std::string> write_attachment_bytes(const fs::path& vault_root, std::string_view name,
                                           std::string_view bytes) {
  return store_new_attachment(
      vault_root, name,
      [&](const fs::path& target) {
        AtomicWriteOptions options = created_through_umask();
        // must_not_exist makes the write fail rather than replace an existing target, which gives
        // the retry loop the clash it looks for.
        options.must_not_exist = true;
        return replace_file(target, bytes, options);
      },
      "Failed to write attachment: ");
}

}  // namespace brelto::attachments
