#pragma once
// Proving that a folder can take new files, by creating one.

#include <filesystem>

namespace brelto::app_config {

// Creates `folder` and its missing parents, each new folder with mode 0700.
// True when `folder` is a folder afterwards.
bool create_private_folders(const std::filesystem::path& folder);

// True when `folder` exists or could be created and a new file could be
// created in it. The probe file, ".brelto-write-probe-<pid>-<n>" with n from
// a process-wide counter, is deleted again; a failed delete is ignored.
bool probe_dir_writable(const std::filesystem::path& folder);

}  // namespace brelto::app_config
