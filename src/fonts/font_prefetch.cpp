/*
 * Runs one background prefetch pass after a delay. Families the installed predicate accepts are
 * skipped, as are files already stored intact. The rest are downloaded one by one into
 * <app_data>/fonts through download_font_file, and each failure is logged.
 */
#include "fonts/font_prefetch.hpp"

#include <set>
#include <string>
#include <thread>

#include "fonts/font_download.hpp"
#include "fonts/installed_families.hpp"
#include "fonts/manifest.hpp"
#include "log/log.hpp"

namespace brelto::fonts {

void prefetch_fonts(const std::filesystem::path& fonts_folder, const FontsManifest& manifest,
                    const std::function<bool(std::string_view family_id)>& installed,
                    const std::vector<std::string>& mirrors) {
  std::set<std::string, std::less<>> skipped;
  for (const auto& family : manifest.families) {
    if (installed(family.id)) skipped.insert(family.id);
  }
  for (const auto& file : manifest.files) {
    if (skipped.count(file.family_id) != 0) continue;
    // This check avoids taking the download's per-path mutex for files already in place.
    if (read_verified_file(fonts_folder, file)) continue;
    // The bytes are not needed here: the stored file is what counts.
    if (auto fetched = download_font_file(fonts_folder, file, mirrors); !fetched) {
      log::debug("brelto_lib::fonts", "font prefetch: {}", fetched.error());
    }
  }
}

void ensure_fonts(std::optional<std::filesystem::path> app_data, std::chrono::milliseconds delay) {
  // The sleep comes before the app data check, so even a run without that folder waits the full
  // delay.
  std::this_thread::sleep_for(delay);
  if (!app_data) return;
  prefetch_fonts(*app_data / "fonts", fonts_manifest(), is_font_family_installed, font_mirrors());
}

void start_font_thread(std::optional<std::filesystem::path> app_data) {
  std::thread([app_data = std::move(app_data)] { ensure_fonts(app_data); }).detach();
}

}  // namespace brelto::fonts
