#pragma once
// The sources `install_plugin` may install: a path the user chose in the
// plugin source dialog, or an archive the registry update staged. A page
// can name any path; only these are installed, so a script in the page
// cannot make the app install files the user never picked.
// Process-wide and thread-safe; paths are compared in their normalised
// lexical form.

#include <filesystem>

namespace brelto::plugins {

// The dialog's answer, or an archive the staging side finished writing.
void approve_plugin_source(const std::filesystem::path& source);

// A staged archive discarded (or replaced) by the staging side.
void withdraw_plugin_source(const std::filesystem::path& source);

bool is_approved_plugin_source(const std::filesystem::path& source);

// Forgets every approval (tests).
void clear_plugin_source_approvals();

}  // namespace brelto::plugins
