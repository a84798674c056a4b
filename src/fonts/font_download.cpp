/*
 * Fetches one manifest font file and stores it. download_font_file first returns an intact stored
 * copy. Otherwise it takes a per-path mutex for this process, checks the store again, and tries
 * each mirror URL built by font_mirror_url in order. fetch caps the body at one byte past the
 * manifest's size and checks its size and SHA-256. store writes a `.part` file under a lock on the
 * family folder, then renames it over the target. The first mirror whose body passes and is stored
 * wins; otherwise the last failure is returned.
 */
#include "fonts/font_download.hpp"

#include <cerrno>
#include <map>
#include <memory>
#include <mutex>

#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include <fmt/format.h>
#include "platform/http_client.hpp"
#include "platform/http_status.hpp"

namespace brelto::fonts {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again: "{pkg}" becomes "a{pkg}" once, not endlessly.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// One mutex per stored path, so the prefetch and a page request for the
// same file never fetch it twice at once.
std::shared_ptr<std::mutex> path_mutex(const std::filesystem::path& path) {
  static std::mutex registry_mutex;
  // Weak pointers let a path's mutex die once no caller holds it; the next call for that path then
  // makes a new one under registry_mutex.
  static std::map<std::filesystem::path, std::weak_ptr<std::mutex>> registry;
  std::lock_guard lock(registry_mutex);
  auto& slot = registry[path];
  auto mutex = slot.lock();
  if (!mutex) {
    mutex = std::make_shared<std::mutex>();
    slot = mutex;
  }
  return mutex;
}

// Fetches the body; stops reading one byte past the manifest's size.
Result<std::string> fetch(const std::string& url, const FontFile& entry) {
  platform::HttpDownloadRequest request;
  request.url = url;
  request.total_timeout = kFontRequestLimit;
  request.connect_timeout = kFontRequestLimit;
  std::string body;
  bool too_long = false;
  auto response = platform::http_download(request, [&](std::string_view chunk) {
    // body never exceeds entry.bytes + 1, so room is at least 1. With bytes 100, body 90 and a
    // 20-byte chunk, room is 11: eleven bytes go in, body reaches 101, and the size check below
    // reports it.
    const std::uint64_t room = entry.bytes + 1 - body.size();
    if (chunk.size() >= room) {
      body.append(chunk.substr(0, room));
      too_long = true;
      return EFBIG;
    }
    body.append(chunk);
    return 0;
  });
  // When the download stopped on our own EFBIG, the transport error is expected, so the size check
  // reports the cause instead.
  if (!response && !too_long) return fail(url + ": " + response.error().message);
  if (response && !response->body_read) {
    return fail(url + ": HTTP " + platform::http_status_text(response->head.status));
  }
  if (body.size() != entry.bytes) return fail(fmt::format("{}: {} bytes, expected {}", url, body.size(), entry.bytes));
  if (sha256_hex(body) != entry.sha256) return fail(url + ": the digest does not match the manifest");
  return body;
}

// Writes the `.part` file beside the target and renames it into place, under
// an exclusive lock on the family folder that other processes take too.
Status store(const std::filesystem::path& folder, const FontFile& entry, const std::filesystem::path& target,
             std::string_view body) {
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return fail(made.message());
  if (auto below = create_folders_below(folder, entry.family_id); below) return fail(below.message());
  auto family_folder = open_for_reading(target.parent_path());
  if (!family_folder) return fail(family_folder.error().message());
  if (int locked = lock_file(family_folder->get(), true); locked != 0) return fail(errno_text(locked));
  auto part = target;
  part.replace_extension("part");
  {
    auto fd = open_for_writing(part, WriteOpenOptions{.mode = std::filesystem::perms(0644)});
    if (!fd) return fail(fd.error().message());
    if (int written = write_all(fd->get(), body); written != 0) return fail(errno_text(written));
    if (int closed = fd->close(); closed != 0) return fail(errno_text(closed));
  }
  // The rename comes only after a complete write and a successful close, so the target holds
  // either its old bytes or the full new ones.
  if (auto renamed = rename_file(part, target); renamed) return fail(renamed.message());
  return {};
}

}  // namespace

std::string font_mirror_url(std::string_view mirror, const FontFile& entry) {
  std::string url(mirror);
  replace_all(url, "{pkg}", entry.pkg);
  replace_all(url, "{version}", entry.version);
  replace_all(url, "{path}", entry.path);
  return url;
}

Result<std::string> download_font_file(const std::filesystem::path& folder, const FontFile& entry,
                                       const std::vector<std::string>& mirrors) {
  if (auto stored = read_verified_file(folder, entry)) return std::move(*stored);
  const auto target = safe_manifest_file_path(folder, entry);
  std::shared_ptr<std::mutex> turn = path_mutex(target ? *target : folder / "?");
  std::lock_guard lock(*turn);
  // Whoever held the turn before may have stored it meanwhile.
  if (auto stored = read_verified_file(folder, entry)) return std::move(*stored);

  std::string error = "no mirror is configured";
  for (const auto& mirror : mirrors) {
    auto body = fetch(font_mirror_url(mirror, entry), entry);
    if (!body) {
      error = body.error();
      continue;
    }
    // A name that fails the path check is never stored, but its verified bytes are still returned.
    if (!target) return std::move(*body);
    if (auto stored = store(folder, entry, *target, *body); !stored) {
      error = stored.error();
      continue;
    }
    return std::move(*body);
  }
  return fail(error);
}

}  // namespace brelto::fonts
