/*
 * Unpacks a zip archive with libzip into a destination folder, refusing anything that could write
 * outside it or pass the given limits. Raw entry names are decoded as UTF-8 or code page 437 and
 * split into relative paths. Each file entry is streamed to disk with its declared size as a hard
 * cap. The running sum of declared sizes is checked against the expanded-bytes limit before each
 * file is written. unpacked_content_root returns the lone top-level folder when the unpacked
 * content is just one folder.
 */
#include "archive/safe_extract.hpp"

#include <zip.h>

#include <fmt/core.h>

#include <array>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "base/atomic_file.hpp"
#include "text/utf8.hpp"

namespace brelto::archive {
namespace {

namespace fs = std::filesystem;

// Code page 437 from 0x80 up; below that it is ASCII.
constexpr std::array<char16_t, 128> kCodePage437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Entries are copied 64 KiB at a time.
constexpr std::size_t kCopyChunk = 64 * 1024;

struct ZipArchiveClose {
  // zip_discard frees the archive without writing anything back, which suits a read-only open.
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipArchiveClose>;
using ZipFile = std::unique_ptr<zip_file_t, ZipFileClose>;

std::string zip_code_text(int code) {
  zip_error_t error;
  // Turns a libzip error code, such as the one zip_fdopen reports, into its message text.
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

bool is_folder_entry(std::string_view stored) {
  // A trailing separator marks a folder entry, and a backslash counts too.
  return !stored.empty() && (stored.back() == '/' || stored.back() == '\\');
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Clamps at UINT64_MAX instead of wrapping, so a huge declared size cannot bring the total back
  // under the limit.
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Streams the open entry into `out`, failing once more bytes come than
// the entry declared: its declared size is what the cap counted.
Status copy_entry(zip_file_t* entry, std::uint64_t declared, const fs::path& out) {
  const auto unpack_error = [&](std::string_view why) {
    return fail(fmt::format("Could not unpack '{}': {}", out.string(), why));
  };
  auto fd = open_for_writing(out);
  if (!fd) return fail(fmt::format("Could not write '{}': {}", out.string(), fd.error().message()));
  std::vector<char> buffer(kCopyChunk);
  std::uint64_t copied = 0;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got < 0) return unpack_error(zip_file_strerror(entry));
    if (got == 0) break;
    copied += static_cast<std::uint64_t>(got);
    // The check comes before the write, so at most the declared number of bytes reaches the file.
    if (copied > declared) {
      return unpack_error(fmt::format("the entry holds more data than the {} bytes it declares", declared));
    }
    if (int err = write_all(fd->get(), std::string_view(buffer.data(), static_cast<std::size_t>(got)))) {
      return unpack_error(errno_text(err));
    }
  }
  // A failure on close is reported as well, since written data can still fail to reach the file at
  // that point.
  if (int err = fd->close()) return unpack_error(errno_text(err));
  return {};
}

}  // namespace

std::string decode_entry_name(std::string_view stored) {
  // Valid UTF-8 is kept as stored; only other names are read as code page 437.
  if (text::is_utf8(stored)) return std::string(stored);
  std::string decoded;
  // Each high byte becomes a multi-byte UTF-8 sequence, so the output can be longer than the
  // input.
  decoded.reserve(stored.size() * 2);
  for (char c : stored) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      decoded.push_back(c);
    } else {
      // Bytes below 0x80 are ASCII in both encodings; each higher byte maps through the table to
      // one UTF-16 unit.
      text::append_utf8(decoded, kCodePage437High[byte - 0x80]);
    }
  }
  return decoded;
}

std::optional<fs::path> safe_archive_entry_path(std::string_view name) {
  // Absolute names starting with either separator are refused outright.
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
  fs::path relative;
  std::size_t start = 0;
  // The <= handles the piece after the last separator; a trailing separator yields an empty piece,
  // which is skipped.
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view piece = name.substr(start, end - start);
    start = end + 1;
    // Doubled separators and '.' drop out, so a//./b\c becomes a/b/c.
    if (piece.empty() || piece == ".") continue;
    // ".." is refused even where it would stay inside; ":" would name a
    // drive or an alternate data stream elsewhere.
    if (piece == ".." || piece.find(':') != std::string_view::npos) return std::nullopt;
    relative /= fs::path(std::string(piece));
  }
  // A name made only of separators and dots, such as "./", names nothing and is refused.
  if (relative.empty()) return std::nullopt;
  return relative;
}

Status extract_archive_safely(const fs::path& archive_path, const fs::path& destination, const ExtractLimits& limits) {
  auto fd = open_for_reading(archive_path);
  if (!fd) {
    return fail(fmt::format("Could not open the archive '{}': {}", archive_path.string(), fd.error().message()));
  }
  int open_error = 0;
  // libzip owns the descriptor once the archive is open (and closes it).
  ZipArchive archive(zip_fdopen(fd->get(), ZIP_RDONLY, &open_error));
  // If the open fails, the descriptor still belongs to the wrapper and closes with it; it is
  // released only after this check.
  if (!archive) return fail(fmt::format("Could not read the archive: {}", zip_code_text(open_error)));
  (void)fd->release();

  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0) return fail(fmt::format("Could not read the archive: {}", zip_strerror(archive.get())));
  // The entry count is checked before anything is created on disk.
  if (static_cast<std::uint64_t>(count) > limits.max_entries) {
    return fail(fmt::format("The archive holds {} entries, more than the {} this app unpacks", count,
                            limits.max_entries));
  }

  std::error_code made;
  fs::create_directories(destination, made);
  if (made) return fail(fmt::format("Could not create '{}': {}", destination.string(), made.message()));

  std::uint64_t declared_total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const auto entry_error = [&](std::string_view why) {
      return fail(fmt::format("Could not read entry {} of the archive: {}", i, why));
    };
    zip_stat_t stat;
    zip_stat_init(&stat);
    // ZIP_FL_ENC_RAW keeps the stored name bytes, so decode_entry_name decides their encoding.
    if (zip_stat_index(archive.get(), index, ZIP_FL_ENC_RAW, &stat) != 0) {
      return entry_error(zip_strerror(archive.get()));
    }
    const char* raw_name = zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW);
    if (raw_name == nullptr) return entry_error(zip_strerror(archive.get()));
    const std::string_view stored(raw_name);
    // Whether an entry is a folder is judged on the raw name, before decoding.
    const bool folder_entry = is_folder_entry(stored);
    ZipFile content;
    if (!folder_entry) {
      // File entries need a declared size, since it is both copy_entry's cap and the amount added
      // to the total.
      if ((stat.valid & ZIP_STAT_SIZE) == 0) return entry_error("its size is unknown");
      // The entry is opened before its name is checked; an unsafe name still stops the whole
      // extraction below.
      content.reset(zip_fopen_index(archive.get(), index, 0));
      if (!content) return entry_error(zip_strerror(archive.get()));
    }

    const std::string name = decode_entry_name(stored);
    const auto relative = safe_archive_entry_path(name);
    // One unsafe name fails the whole archive; entries written before it stay on disk.
    if (!relative) return fail(fmt::format("The archive contains an unsafe path: {}", name));
    const fs::path out = destination / *relative;

    // Folder entries create their folders and add nothing to the size total.
    if (folder_entry) {
      if (auto err = create_folders_below(destination, *relative)) {
        return fail(fmt::format("Could not create '{}': {}", out.string(), err.message()));
      }
      continue;
    }

    // The total is made of declared sizes, which copy_entry enforces, so the limit also holds for
    // the bytes actually written.
    declared_total = saturating_add(declared_total, stat.size);
    if (declared_total > limits.max_expanded_bytes) {
      // max_expanded_mib only phrases the message; the comparison uses max_expanded_bytes.
      return fail(fmt::format("The archive expands to more than the {} MiB this app unpacks", limits.max_expanded_mib));
    }
    // Parent folders are made even when the archive lists no folder entry for them.
    if (relative->has_parent_path()) {
      if (auto err = create_folders_below(destination, relative->parent_path())) {
        return fail(fmt::format("Could not create '{}': {}", out.parent_path().string(), err.message()));
      }
    }
    if (auto copied = copy_entry(content.get(), stat.size, out); !copied) return copied;
  }
  return {};
}

Result<fs::path> unpacked_content_root(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator listing(folder, error);
  if (error) return fail(fmt::format("Could not read '{}': {}", folder.string(), error.message()));
  std::optional<fs::directory_entry> only;
  std::size_t counted = 0;
  // Hidden UTF-8 names (those starting with '.') are not counted.
  for (auto end = fs::directory_iterator(); listing != end;) {
    const std::string name = listing->path().filename().native();
    // A name that is not UTF-8 always counts, whatever it begins with.
    if (!(text::is_utf8(name) && !name.empty() && name.front() == '.')) {
      ++counted;
      only = *listing;
    }
    listing.increment(error);
    // A listing error ends the scan with the entries counted so far.
    if (error) break;
  }
  // Returns the one counted entry only if it is itself a folder, not a symlink to one. An unpacked
  // "app/" beside ".DS_Store" gives app; anything else gives the folder itself.
  if (counted == 1) {
    std::error_code status_error;
    const auto status = only->symlink_status(status_error);
    if (!status_error && fs::is_directory(status)) return only->path();
  }
  return folder;
}

}  // namespace brelto::archive
