#pragma once
// Whether a vault's file system tells names apart by letter case. Linux
// file systems mostly do, so `Case.md` and `case.md` are two notes there;
// FAT, exFAT, case-folding ext4 folders and the usual macOS and Windows
// volumes do not. The note keys fold letter case only where the vault's
// folder does.

#include <filesystem>
#include <optional>

namespace brelto::paths {

enum class NameCase {
  exact,   // two names that differ in letter case are two files
  folded,  // such names are one file
};

// The rule of the folder's file system, probed without creating anything:
// a name found in the folder (else the folder's own name or an ancestor's,
// on the same device) is looked up with its ASCII letters swapped, and the
// rule is folded when that finds the same file. Decided once per canonical
// folder and remembered for the process; a folder where nothing can tell
// (no name with a letter) counts as exact and is probed again next time.
NameCase folder_name_case(const std::filesystem::path& folder);

// The probe itself, without the memory; none when nothing can tell.
std::optional<NameCase> probe_name_case(const std::filesystem::path& folder);

}  // namespace brelto::paths
