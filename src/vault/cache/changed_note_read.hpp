#pragma once
// Reading the entry of one note a warm scan found changed, by the same rule
// as the full scan: a regular file named exactly `*.md` gets the note
// builder, other Markdown files the plain file entry.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "vault/entries/vault_entry.hpp"

namespace brelto::vault::cache {

// Nothing when the path is gone, a folder, a link that leads nowhere, not of
// kind markdown, or its reader fails.
std::optional<vault::VaultEntry> read_changed_note_entry(const std::filesystem::path& vault,
                                                         std::string_view relative_path);

// How many entry reads (note or file) the cache has made in this process;
// tests and benchmarks compare it before and after a scan.
std::uint64_t note_reads_for_testing();

}  // namespace brelto::vault::cache
