/*
 * Downloads an update package from each candidate source in turn until one passes its minisign
 * signature check. The package is saved under the cache folder's updates folder with its size and
 * SHA-256 recorded, then read back against those two before it is handed to the host installer.
 * Progress reaches the caller as JSON event texts: one Started for each attempt that receives
 * data, then one Progress per chunk. update_save_mutex hands out one process-wide lock that
 * callers take around saving.
 */
#include "app_updater/update_package.hpp"

#include <cerrno>
#include <mutex>

#include <fmt/core.h>

#include "app_updater/minisign.hpp"
#include "app_updater/update_endpoints.hpp"
#include "app_updater/update_log.hpp"
#include "base/atomic_file.hpp"
#include "base/digest.hpp"
#include "base/text.hpp"
#include "log/log.hpp"
#include "platform/http_client.hpp"
#include "platform/http_status.hpp"
#include "platform/installer.hpp"

namespace brelto::app_updater {

namespace {

// Used whenever the address yields no usable last segment.
constexpr std::string_view kFallbackPackageName = "update.bin";

bool forbidden_in_file_name(unsigned code_point) {
  // C0 controls and DEL through the C1 range (0–31, 127–159) are refused, along with the
  // characters Windows does not allow in file names.
  if (code_point <= 31 || (code_point >= 127 && code_point <= 159)) return true;
  switch (code_point) {
    case '\\': case '/': case ':': case '*': case '?': case '"': case '<': case '>': case '|':
      return true;
    default:
      return false;
  }
}

// Code points of a UTF-8 text; a byte that starts no sequence counts as
// itself (URL paths are ASCII after parsing anyway).
bool name_is_usable(std::string_view name) {
  // Bytes are checked one at a time. A 0xC2 lead byte is checked as the code point its next byte
  // names, so the UTF-8 form of a C1 control such as C2 85 is refused.
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    unsigned code_point = byte;
    if (byte == 0xC2 && i + 1 < name.size()) code_point = static_cast<unsigned char>(name[i + 1]);
    if (forbidden_in_file_name(code_point)) return false;
  }
  return true;
}

std::string started_message(std::optional<std::uint64_t> length) {
  // contentLength is the JSON literal null when the response gave no usable Content-Length.
  return fmt::format(R"({{"event":"Started","data":{{"contentLength":{}}}}})",
                     length ? std::to_string(*length) : std::string("null"));
}

std::string progress_message(std::size_t chunk) {
  return fmt::format(R"({{"event":"Progress","data":{{"chunkLength":{}}}}})", chunk);
}

// One attempt: the package's bytes, or why this source failed.
Result<std::string> download_attempt(const std::string& address, const AvailableUpdate& update,
                                     const Updater& updater, const platform::UpdateSources& sources,
                                     const ProgressSink& progress) {
  platform::HttpDownloadRequest request;
  request.url = address;
  request.user_agent = updater_user_agent();
  request.headers = {{"Accept", "application/octet-stream"}};
  request.total_timeout = sources.package_timeout;
  std::optional<std::uint64_t> content_length;
  // Content-Length is captured from the response head so that the Started event, sent with the
  // first chunk, can carry it.
  request.on_head = [&](const platform::HttpResponseHead& head) {
    if (const auto* value = head.header("Content-Length")) content_length = content_length_value(*value);
  };
  std::string bytes;
  bool started = false;
  bool too_large = false;
  auto response = platform::http_download(request, [&](std::string_view chunk) {
    if (!started) {
      started = true;
      progress(started_message(content_length));
    }
    // A Progress event is sent even for the chunk that breaks the cap, since it goes out before
    // the cap is checked.
    progress(progress_message(chunk.size()));
    // Returning EFBIG aborts the transfer; too_large records that the cap, not the network, ended
    // it.
    if (bytes.size() + chunk.size() > sources.max_package_bytes) {
      too_large = true;
      return EFBIG;
    }
    bytes.append(chunk);
    return 0;
  });
  // Checked before the response, so a download stopped by the cap reports the cap rather than the
  // client's own error text.
  if (too_large) return fail(fmt::format("the update package is larger than {} bytes", sources.max_package_bytes));
  if (!response) return fail(std::move(response.error().message));
  // A non-2xx status fails this source even though its body was read, and that body is never
  // checked against the signature.
  if (response->head.status < 200 || response->head.status > 299) {
    return fail("Download request failed with status: " + platform::http_status_text(response->head.status));
  }
  // Only bytes that verify against the manifest's signature and the updater's public key leave
  // this function.
  if (auto verified = verify_minisign(bytes, update.signature, updater.public_key); !verified) {
    return fail(std::move(verified).error());
  }
  return bytes;
}

}  // namespace

std::string update_package_file_name(const platform::WebUrl& url) {
  const std::string& path = url.path;
  // A path that does not start with '/' yields no segment to use.
  if (path.empty() || path.front() != '/') return std::string(kFallbackPackageName);
  // For "/files/app-1.2.msi" this takes "app-1.2.msi"; a path ending in '/' gives an empty name
  // and so the fallback.
  std::string name = path.substr(path.rfind('/') + 1);
  if (name.empty() || name == "." || name == ".." || !name_is_usable(name)) return std::string(kFallbackPackageName);
  return name;
}

std::optional<std::uint64_t> content_length_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // After the optional '+', more than 20 characters cannot fit a uint64, whose maximum has 20
  // digits; an empty value is refused.
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_ascii_digit(c)) return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Refuses before multiplying when value*10+digit would pass UINT64_MAX: "18446744073709551615"
    // parses, "18446744073709551616" does not.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

Result<std::string> download_verified_package(const AvailableUpdate& update, const Updater& updater,
                                              const platform::UpdateSources& sources, const ProgressSink& progress) {
  std::optional<std::string> last_failure;
  // Candidates are tried in the order mirror_candidate_urls gives them; the first verified
  // download wins.
  for (const auto& candidate : mirror_candidate_urls(update.download_url, sources)) {
    const std::string address = candidate.href();
    auto bytes = download_attempt(address, update, updater, sources, progress);
    if (bytes) return bytes;
    log::debug(kUpdaterLogTarget, "update download from {} failed: {}", address, bytes.error());
    // Only the last failure reaches the returned error; earlier ones go only to the debug log.
    last_failure = address + ": " + bytes.error();
  }
  // With no candidates at all, the message says no source was tried.
  return fail(fmt::format("Failed to download the update from every source ({})",
                          last_failure.value_or("no source was tried")));
}

Result<DownloadedUpdate> save_verified_package(const AvailableUpdate& update, std::string_view bytes,
                                               const std::optional<std::filesystem::path>& cache_dir) {
  if (!cache_dir) return fail("No cache directory to download into: the application cache folder is unknown");
  const std::filesystem::path folder = *cache_dir / "updates";
  std::error_code ignored;
  // Any previous package is deleted first. A failure to delete is ignored and left for
  // create_directories or the write to surface.
  std::filesystem::remove_all(folder, ignored);
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (made) return fail(fmt::format("Could not create {}: {}", folder.string(), made.message()));

  const std::filesystem::path path = folder / update_package_file_name(update.download_url);
  // The file takes the name update_package_file_name derives from the download address.
  if (auto written = write_file_atomically(path, bytes); !written) {
    return fail(fmt::format("Could not write {}: {}", path.string(), written.error().message()));
  }
  std::error_code sized;
  const auto on_disk = std::filesystem::file_size(path, sized);
  if (sized) return fail(fmt::format("Could not read {}: {}", path.string(), sized.message()));
  // A size mismatch after a successful atomic write is still refused, so the recorded size matches
  // the file as saved.
  if (on_disk != bytes.size()) {
    return fail(fmt::format("The downloaded update is {} bytes on disk, not the {} the download verified", on_disk,
                            bytes.size()));
  }
  DownloadedUpdate held;
  held.update = update;
  held.version = update.version;
  held.path = path;
  held.size = bytes.size();
  // The digest is taken from the verified bytes in memory, not re-read from disk;
  // read_downloaded_update compares against it.
  held.sha256 = sha256_hex(bytes);
  return held;
}

Result<std::string> read_downloaded_update(const std::filesystem::path& path, std::uint64_t size,
                                           std::string_view sha256) {
  ReadOptions options;
  options.regular_only = true;
  // One byte past the verified size tells a grown file without reading all of it.
  options.at_most = static_cast<std::size_t>(size) + 1;
  auto bytes = read_file(path, options);
  if (!bytes) return fail("The downloaded update could not be read: " + bytes.error().message());
  if (bytes->size() != size) {
    std::uint64_t read = bytes->size();
    // A file that grew was read only one byte past the size; its length is the file's.
    if (read > size) {
      std::error_code unknown;
      const auto length = std::filesystem::file_size(path, unknown);
      if (!unknown) read = length;
    }
    return fail(fmt::format("The downloaded update is {} bytes, not the {} it was when it was verified", read, size));
  }
  // A file of the same size but with different bytes is caught here by comparing hex SHA-256
  // texts.
  if (sha256_hex(*bytes) != sha256) return fail("The downloaded update is no longer the package that was verified");
  return std::move(*bytes);
}

Status install_update_package(platform::AppHandle& app, const DownloadedUpdate& update, std::string_view bytes) {
  platform::UpdateInstall install;
  install.version = update.version;
  install.package_path = update.path;
  install.package = bytes;
  // The install mode is always "passive".
  install.install_mode = "passive";
  return app.install_update(install);
}

std::mutex& update_save_mutex() {
  // A function-local static is created once, on the first call, even when threads race to it, and
  // it lives for the rest of the program.
  static std::mutex mutex;
  return mutex;
}

}  // namespace brelto::app_updater
