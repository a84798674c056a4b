/*
 * Builds the download address of the getting-started template and imports it as a vault.
 * getting_started_archive_url reads two environment variables and turns a repository address into
 * its branch ZIP address. import_template_archive then runs a fixed sequence: it checks the
 * target, creates the folders, downloads into a temporary file, and extracts into a staging
 * folder. It then moves the archive's top folder into place and seeds AGENTS.md. TemporaryDownload
 * removes the temporary file on every return, and unpack_into_place removes the staging folder on
 * every return.
 */
#include <fmt/core.h>

#include <system_error>

#include "archive/safe_extract.hpp"
#include "base/atomic_file.hpp"
#include "base/env_var.hpp"
#include "base/text.hpp"
#include "base/uuid.hpp"
#include "paths/path_forms.hpp"
#include "platform/http_client.hpp"
#include "text/unicode.hpp"
#include "vault_boundary/i18n_error.hpp"
#include "vault_lifecycle/getting_started/getting_started.hpp"
#include "vault_lifecycle/guidance/agents_guidance.hpp"
#include "vault_lifecycle/guidance/vault_seeding.hpp"

namespace brelto::vault_lifecycle {
namespace {

namespace fs = std::filesystem;


// Strips every trailing '/', so "a//" becomes "a"; a text of slashes only becomes empty, which the
// callers treat as no address.
std::string_view without_trailing_slashes(std::string_view text) {
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  return text;
}

// The download's temporary file: closed and removed when the import ends,
// whatever the outcome.
class TemporaryDownload {
 public:
  explicit TemporaryDownload(NewNamedFile file) : file_(std::move(file)) {}
  // The file is closed before it is removed. Both results are dropped, since a destructor has no
  // way to report them.
  ~TemporaryDownload() {
    (void)file_.fd.close();
    (void)remove_file(file_.path);
  }
  // Copying is deleted so that exactly one object closes the descriptor and removes the file.
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;

  int fd() const { return file_.fd.get(); }
  const fs::path& path() const { return file_.path; }

 private:
  NewNamedFile file_;
};

// A missing folder, an unlistable path and an empty folder all give false, so the import may
// proceed onto an existing empty target folder.
bool folder_has_any_entry(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  return !error && listing != fs::directory_iterator();
}

Status download_template(std::string_view url, int fd) {
  platform::HttpDownloadRequest request;
  request.url = std::string(url);
  request.user_agent = std::string(kTemplateUserAgent);
  // Each chunk is written to the descriptor as it arrives, and write_all's result goes back to the
  // download loop.
  auto response = platform::http_download(request, [fd](std::string_view chunk) { return write_all(fd, chunk); });
  // No response, a body not fully read, or a final status outside 200..299 (404, say) all give the
  // same translated error.
  if (!response || !response->body_read || response->head.status < 200 || response->head.status > 299) {
    return fail(vault_boundary::i18n_error(kArchiveDownloadFailedKey));
  }
  return {};
}

// Unpacks into the staging folder and moves its content into place; the
// staging folder is gone afterwards, whatever the outcome.
Status unpack_into_place(const fs::path& archive_file, const fs::path& staging, const fs::path& target) {
  // Captures staging by reference and ignores removal errors; it is called on every path so no
  // staging folder is left behind.
  const auto discard_staging = [&] {
    std::error_code ignored;
    fs::remove_all(staging, ignored);
  };
  if (auto extracted = archive::extract_archive_safely(archive_file, staging); !extracted) {
    discard_staging();
    return extracted;
  }
  auto root = archive::archive_content_root(staging);
  if (!root) {
    discard_staging();
    return fail(std::move(root).error());
  }
  // rename_file yields an error value that tests true on failure, so this branch runs only when
  // the move failed.
  if (auto moved = rename_file(*root, target)) {
    discard_staging();
    return fail(fmt::format("Could not move the template into '{}': {}", target.string(), moved.message()));
  }
  // Whatever the archive held beside its one top folder goes with it.
  discard_staging();
  return {};
}

}  // namespace

// Example: an address of "a/repo.git/" with no branch variable becomes
// "a/repo/archive/refs/heads/main.zip". An address already ending in ".zip" is used as it stands.
std::optional<std::string> getting_started_archive_url() {
  const std::string source =
      env_var_verbatim(std::string(kGettingStartedArchiveUrlVar)).value_or(std::string(kDefaultTemplateArchiveUrl));
  const std::string branch_value = env_var_verbatim(std::string(kGettingStartedBranchVar)).value_or("main");

  const std::string_view trimmed = without_trailing_slashes(text::trim_white_space(source));
  if (trimmed.empty()) return std::nullopt;
  // The ".zip" test ignores case, so ".ZIP" also counts; an address of exactly four characters is
  // checked too.
  if (trimmed.size() > 3 && equals_ascii_case_insensitive(trimmed.substr(trimmed.size() - 4), ".zip")) {
    return std::string(trimmed);
  }

  std::string_view base = trimmed;
  // Unlike ".zip", the ".git" test is case-sensitive. After the suffix is removed, trailing
  // slashes are stripped again, so "a/.git" still leaves a usable base.
  if (base.size() > 3 && base.ends_with(".git")) base.remove_suffix(4);
  base = without_trailing_slashes(base);
  if (base.empty()) return std::nullopt;
  std::string_view branch = text::trim_white_space(branch_value);
  // A blank or white-space-only branch variable falls back to "main", the same as an unset one.
  if (branch.empty()) branch = "main";
  return fmt::format("{}/archive/refs/heads/{}.zip", base, branch);
}

Result<std::string> import_template_archive(std::string_view archive_url, const fs::path& temp_folder,
                                            const fs::path& vaults_folder) {
  const fs::path target = vaults_folder / kGettingStartedFolderName;
  // Refuses to import over a target folder that already holds entries.
  if (folder_has_any_entry(target)) return fail(vault_boundary::i18n_error(kArchiveTargetExistsKey));

  // Both folders are created before the temporary file, which needs temp_folder to exist.
  for (const fs::path& folder : {vaults_folder, temp_folder}) {
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return fail(fmt::format("Could not create '{}': {}", folder.string(), made.message()));
  }

  auto created = create_uniquely_named_file(temp_folder, "brelto-template-", 6, ".zip");
  if (!created) return fail("Could not create a temporary file: " + created.error().message());
  // From here on, every return closes and deletes the downloaded file.
  const TemporaryDownload download(std::move(*created));

  if (auto fetched = download_template(archive_url, download.fd()); !fetched) return fail(std::move(fetched).error());

  // The staging folder sits inside vaults_folder, the target's own parent. Its random uuid name
  // keeps two imports from sharing one staging folder.
  const fs::path staging = vaults_folder / (".importing-" + random_uuid_v4());
  if (auto placed = unpack_into_place(download.path(), staging, target); !placed) return fail(std::move(placed).error());

  // Seeding is a courtesy: the vault stands without it.
  seed_agents_md_template(target);
  // Seeding errors are not checked. The result is the canonical form of the target path.
  return paths::canonicalize_path(target);
}

}  // namespace brelto::vault_lifecycle
