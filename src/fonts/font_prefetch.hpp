#pragma once
// The font thread: once per run, a while after start-up, every manifest
// file not stored intact is fetched, except those of installed families.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "fonts/manifest_record.hpp"

namespace brelto::fonts {

inline constexpr std::chrono::seconds kFontPrefetchDelay{45};

// One pass over `manifest.files` in order, one file at a time; a failure
// is logged at debug level and the pass goes on.
void prefetch_fonts(const std::filesystem::path& fonts_folder, const FontsManifest& manifest,
                    const std::function<bool(std::string_view family_id)>& installed,
                    const std::vector<std::string>& mirrors);

// The thread's body: waits `delay`, then one pass into <app_data>/fonts over
// the built-in manifest; without an app data folder it ends silently.
void ensure_fonts(std::optional<std::filesystem::path> app_data, std::chrono::milliseconds delay = kFontPrefetchDelay);

// Starts the thread, detached: exit never waits for it.
void start_font_thread(std::optional<std::filesystem::path> app_data);

}  // namespace brelto::fonts
