/*
 * Inspects and copies plugin sources, which are either a folder or a .zip archive.
 * read_plugin_source decides the kind and returns the manifest text; for a zip, libzip reads it
 * from the root or from under a single top-level folder. copy_plugin_source fills the staging
 * folder. A zip is unpacked by archive::extract_archive_safely and then walked by
 * check_plugin_folder_limits, while a folder is copied by copy_plugin_folder. Both count every
 * file against kMaxPluginFiles and kMaxPluginBytes in one shared PluginFolderCounters, and folder
 * copies refuse links and special files.
 */
#include "plugins/plugin_sources.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include <fmt/core.h>
#include <zip.h>

#include "archive/safe_extract.hpp"
#include "base/atomic_file.hpp"
#include "base/text.hpp"
#include "plugins/plugin_manifest.hpp"
#include "text/utf8.hpp"

namespace brelto::plugins {

namespace fs = std::filesystem;

namespace {

struct SourceZipClose {
  // The archive is only ever read, so it is freed without writing anything back.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceZipEntryClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using SourceZip = std::unique_ptr<zip_t, SourceZipClose>;
using SourceZipEntry = std::unique_ptr<zip_file_t, SourceZipEntryClose>;

// Used after zip_fdopen fails, when no archive exists yet whose own error could be asked for.
std::string libzip_code_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// The text after the last "." of a file name; none for a name without a
// dot, whose only dot leads, or "..".
std::optional<std::string> file_extension(const fs::path& path) {
  // "plugin.ZIP" gives "ZIP", "archive.tar.zip" gives "zip", "a." gives an empty text, and ".zip"
  // gives none.
  const std::string name = path.filename().string();
  if (name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_zip_extension(const fs::path& path) {
  auto extension = file_extension(path);
  // The comparison ignores case, so "Plugin.ZIP" is accepted.
  return extension && text::is_utf8(*extension) && equals_ascii_case_insensitive(*extension, "zip");
}

PluginError too_many_files_error() {
  return PluginError{plugin_codes::kTooLarge, fmt::format("the plugin is over the {} files / {} MiB this build installs",
                                                          kMaxPluginFiles, kMaxPluginMiB)};
}

// Adds one file to the counts; false when that crosses a limit.
bool count_plugin_file(PluginFolderCounters& counters, std::uint64_t size) {
  counters.files += 1;
  // The byte total saturates at the maximum instead of wrapping, so a huge size still exceeds the
  // limit.
  counters.bytes = size > std::numeric_limits<std::uint64_t>::max() - counters.bytes
                       ? std::numeric_limits<std::uint64_t>::max()
                       : counters.bytes + size;
  // Both limits are inclusive: exactly kMaxPluginFiles files still pass.
  return counters.files <= kMaxPluginFiles && counters.bytes <= kMaxPluginBytes;
}

PluginError plugin_listing_error(const fs::path& folder, const std::error_code& error) {
  return PluginError{plugin_codes::kIo, fmt::format("could not read {}: {}", folder.string(), error.message())};
}

// The entry's size as its listing shows it (a link's own size, not its
// target's).
std::uint64_t listed_size(const fs::directory_entry& entry) {
  std::error_code error;
  const auto status = entry.symlink_status(error);
  // A size that cannot be read counts as 0 bytes, but the file is still counted.
  if (error) return 0;
  if (fs::is_symlink(status)) {
    auto target = fs::read_symlink(entry.path(), error);
    // A link counts as the length of its target path text.
    return error ? 0 : target.native().size();
  }
  if (!fs::is_regular_file(status)) return 0;
  const auto size = entry.file_size(error);
  return error ? 0 : size;
}

PluginResult<std::string> read_zip_manifest(const fs::path& source) {
  auto fd = open_for_reading(source, ReadOptions{.non_blocking = true});
  if (!fd) {
    return plugin_fail(plugin_codes::kUnsupportedArchive,
                       fmt::format("could not open {}: {}", source.string(), fd.error().message()));
  }
  int open_error = 0;
  // The descriptor is released only after zip_fdopen succeeds, so on failure fd's own wrapper
  // still closes it.
  SourceZip archive(zip_fdopen(fd->get(), ZIP_RDONLY, &open_error));
  if (!archive) {
    return plugin_fail(plugin_codes::kUnsupportedArchive,
                       fmt::format("could not read {}: {}", source.string(), libzip_code_text(open_error)));
  }
  // libzip owns the descriptor from here on.
  (void)fd->release();

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) {
    return plugin_fail(plugin_codes::kUnsupportedArchive,
                       fmt::format("could not read {}: {}", source.string(), zip_strerror(archive.get())));
  }
  // Entry names in archive order, "\" made "/"; the stored name is kept
  // beside it for the look-up.
  std::vector<std::string> names;
  std::vector<zip_uint64_t> indexes;
  names.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i) {
    // Raw bytes are taken and decoded by decode_entry_name, rather than trusting libzip's guess at
    // the encoding.
    const char* raw = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (raw == nullptr) {
      return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("could not read an entry name in {}: {}",
                                                                        source.string(), zip_strerror(archive.get())));
    }
    std::string name = archive::decode_entry_name(raw);
    // "pkg\manifest.json" becomes "pkg/manifest.json", so both separators match the same look-up.
    std::replace(name.begin(), name.end(), '\\', '/');
    names.push_back(std::move(name));
    indexes.push_back(static_cast<zip_uint64_t>(i));
  }

  std::optional<std::size_t> manifest_at;
  // An exact root-level manifest.json wins, and the first such entry is used.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == kManifestFileName) {
      manifest_at = i;
      break;
    }
  }
  std::string manifest_name(kManifestFileName);
  if (!manifest_at) {
    // Top-level names are the first path components, skipping empty ones and dot-names. With
    // entries "my-plugin/manifest.json", "my-plugin/main.js" and ".DS_Store", the only top is
    // "my-plugin". A root file such as "README.md" counts as a second top, and then no manifest is
    // found.
    std::set<std::string> tops;
    for (const auto& name : names) {
      std::string top = name.substr(0, name.find('/'));
      if (top.empty() || top.front() == '.') continue;
      tops.insert(std::move(top));
    }
    if (tops.size() == 1) {
      const std::string candidate = *tops.begin() + "/" + std::string(kManifestFileName);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == candidate) {
          manifest_at = i;
          manifest_name = candidate;
          break;
        }
      }
    }
  }
  if (!manifest_at) {
    return plugin_fail(plugin_codes::kMissingManifest,
                       fmt::format("{} holds no {} at its root or under a single top-level folder", source.string(),
                                   kManifestFileName));
  }

  // names and indexes were filled in step, so the position maps back to the archive index.
  const zip_uint64_t index = indexes[*manifest_at];
  zip_stat_t stat;
  zip_stat_init(&stat);
  SourceZipEntry entry(zip_fopen_index(archive.get(), index, 0));
  // Both opening and stat must succeed before any byte is read.
  if (!entry || zip_stat_index(archive.get(), index, 0, &stat) != 0) {
    return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("could not read {} in {}: {}", manifest_name,
                                                                      source.string(), zip_strerror(archive.get())));
  }
  // The declared size is trusted only when libzip marks it as valid.
  if ((stat.valid & ZIP_STAT_SIZE) != 0 && stat.size > kMaxManifestBytes) {
    return plugin_fail(plugin_codes::kTooLarge,
                       fmt::format("{} is larger than {} bytes", manifest_name, kMaxManifestBytes));
  }
  // Never past the cap and one byte, whatever the entry declares.
  std::string bytes;
  char buffer[16384];
  while (bytes.size() <= kMaxManifestBytes) {
    // The request shrinks near the cap, so the total never passes cap plus one: with 262144 bytes
    // already read, want is 1.
    const zip_uint64_t want = std::min<zip_uint64_t>(sizeof buffer, kMaxManifestBytes + 1 - bytes.size());
    const zip_int64_t got = zip_fread(entry.get(), buffer, want);
    if (got < 0) {
      return plugin_fail(plugin_codes::kUnsupportedArchive,
                         fmt::format("could not unpack {}: {}", manifest_name, zip_file_strerror(entry.get())));
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  if (bytes.size() > kMaxManifestBytes) {
    return plugin_fail(plugin_codes::kTooLarge,
                       fmt::format("{} is larger than {} bytes", manifest_name, kMaxManifestBytes));
  }
  if (!text::is_utf8(bytes)) {
    return plugin_fail(plugin_codes::kInvalidManifest, fmt::format("{} is not UTF-8", manifest_name));
  }
  return bytes;
}

PluginResult<void> copy_one_file(const fs::path& from, const fs::path& to, std::uint64_t size) {
  auto copy_error = [&](const std::error_code& error) {
    return plugin_fail(plugin_codes::kIo, fmt::format("could not copy into {}: {}", to.string(), error.message()));
  };
  // At most size plus one bytes are read, and the read refuses anything that is not a regular
  // file.
  auto bytes = read_file(from, ReadOptions{.non_blocking = true, .regular_only = true, .at_most = size + 1});
  if (!bytes) return copy_error(bytes.error());
  // A file that grew since it was listed is copied only as far as counted.
  if (bytes->size() > size) return copy_error(std::make_error_code(std::errc::file_too_large));
  auto out = open_for_writing(to);
  if (!out) return copy_error(out.error());
  if (int err = write_all(out->get(), *bytes); err != 0) return copy_error(std::error_code(err, std::generic_category()));
  // The close result is checked, since a write error can first surface when the file is closed.
  if (int err = out->close(); err != 0) return copy_error(std::error_code(err, std::generic_category()));
  return {};
}

// Copies a folder tree into staging, refusing links and special files and counting every file
// against the shared limits.
PluginResult<void> copy_plugin_folder(const fs::path& from, const fs::path& to, bool top_level,
                                      PluginFolderCounters& counters) {
  std::error_code error;
  fs::directory_iterator it(from, error);
  if (error) return tl::unexpected(plugin_listing_error(from, error));
  // Sorted, so a copy that stops at a limit stops at the same file each time.
  std::vector<fs::directory_entry> entries;
  // An increment error ends the loop, and it is reported just below rather than treated as the end
  // of the listing.
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    entries.push_back(*it);
  }
  if (error) return tl::unexpected(plugin_listing_error(from, error));
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  for (const auto& entry : entries) {
    const std::string name = text::utf8_lossy(entry.path().filename().string());
    // Dot entries are skipped only at the top: ".git" is left out, while "assets/.keep" is copied.
    if (top_level && !name.empty() && name.front() == '.') continue;
    const auto status = entry.symlink_status(error);
    if (error) return tl::unexpected(plugin_listing_error(from, error));
    // Links are refused at every depth, so the copy never follows one out of the source tree.
    if (fs::is_symlink(status)) {
      return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("{} is a symbolic link", entry.path().string()));
    }
    const fs::path target = to / entry.path().filename();
    if (fs::is_directory(status)) {
      // create_folders_below returns an error code, which is truthy on failure.
      if (auto made = create_folders_below(to, entry.path().filename()); made) {
        return plugin_fail(plugin_codes::kIo, fmt::format("could not create {}: {}", target.string(), made.message()));
      }
      if (auto copied = copy_plugin_folder(entry.path(), target, false, counters); !copied) return copied;
      continue;
    }
    const std::uint64_t size = listed_size(entry);
    // The counters pass through the recursion, so the limits apply to the whole plugin, not to
    // each folder.
    if (!count_plugin_file(counters, size)) return tl::unexpected(too_many_files_error());
    if (!fs::is_regular_file(status)) {
      // A FIFO, socket or device is never opened: it is refused like a link.
      return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("{} is not a regular file", entry.path().string()));
    }
    if (auto copied = copy_one_file(entry.path(), target, size); !copied) return copied;
  }
  return {};
}

}  // namespace

PluginResult<PluginSourceInspection> read_plugin_source(const fs::path& source) {
  std::error_code error;
  // fs::status follows links, so a link to a folder is inspected as a folder.
  const auto status = fs::status(source, error);
  if (error) {
    return plugin_fail(plugin_codes::kInvalidSource, fmt::format("could not read {}: {}", source.string(), error.message()));
  }
  if (fs::is_directory(status)) {
    auto text = read_plugin_manifest_file(source / kManifestFileName);
    if (!text) return tl::unexpected(std::move(text.error()));
    return PluginSourceInspection{std::string(kFolderSource), std::move(*text)};
  }
  if (!fs::is_regular_file(status)) {
    return plugin_fail(plugin_codes::kInvalidSource, fmt::format("{} is neither a folder nor a file", source.string()));
  }
  // The extension is checked before anything is opened, so a regular file not named .zip is
  // refused without being read.
  if (!is_zip_extension(source)) {
    return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("{} is not a .zip archive", source.string()));
  }
  auto text = read_zip_manifest(source);
  if (!text) return tl::unexpected(std::move(text.error()));
  return PluginSourceInspection{std::string(kZipSource), std::move(*text)};
}

// Walks the unpacked tree using symlink_status, so links to folders are not followed. Every entry
// that is not a folder, links and special files included, is counted at its listed size.
PluginResult<void> check_plugin_folder_limits(const fs::path& folder, PluginFolderCounters& counters) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return tl::unexpected(plugin_listing_error(folder, error));
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const auto status = it->symlink_status(error);
    // A status error also ends the loop and is reported as a listing error below.
    if (error) break;
    if (fs::is_directory(status)) {
      if (auto walked = check_plugin_folder_limits(it->path(), counters); !walked) return walked;
      continue;
    }
    if (!count_plugin_file(counters, listed_size(*it))) return tl::unexpected(too_many_files_error());
  }
  if (error) return tl::unexpected(plugin_listing_error(folder, error));
  return {};
}

PluginResult<void> copy_plugin_source(const fs::path& source, const fs::path& staging, std::string_view kind) {
  PluginFolderCounters counters;
  // A zip is checked against the limits after unpacking and a folder while copying; any kind other
  // than kZipSource is copied as a folder.
  if (kind == kZipSource) {
    if (auto unpacked = archive::extract_archive_safely(source, staging); !unpacked) {
      return plugin_fail(plugin_codes::kUnsupportedArchive, fmt::format("could not unpack the archive: {}", unpacked.error()));
    }
    return check_plugin_folder_limits(staging, counters);
  }
  return copy_plugin_folder(source, staging, true, counters);
}

}  // namespace brelto::plugins
