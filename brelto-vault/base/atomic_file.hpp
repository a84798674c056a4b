#pragma once
// Whole-file replacement that leaves the old content or the new one, never a
// mix: the bytes go to a uniquely named temp file in the target's folder,
// are flushed, and the temp file is renamed over the target; the folder is
// flushed after. A symlink is written through to the file at the end of its
// chain and stays a link. Errors are the system's own codes.
//
// No locking here: callers that need writers to take turns add it.

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include <tl/expected.hpp>

namespace brelto {

struct AtomicWriteOptions {
  // Permissions of a file that does not exist yet (0644 when unset). An
  // existing file keeps its own mode (and owner, where allowed).
  std::optional<std::filesystem::perms> mode{};
  // Create only: fails with `std::errc::file_exists` when anything, a link
  // included, already stands at the target. Never replaces.
  bool must_not_exist = false;
};

using AtomicWriteResult = tl::expected<void, std::error_code>;

AtomicWriteResult write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                                        const AtomicWriteOptions& options = {});

// Moves `from` to `to` without ever replacing what stands at `to`: fails
// with `std::errc::file_exists` when anything, a link included, is there.
AtomicWriteResult move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Follows symlinks from `start` to the first path that is not one (or does
// not exist yet); relative links resolve against their own folder.
tl::expected<std::filesystem::path, std::error_code> end_of_link_chain(const std::filesystem::path& start);

}  // namespace brelto
