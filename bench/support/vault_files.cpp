/*
 * Walks a vault's folder tree to list its notes, total its bytes and change one note.
 */
#include "support/vault_files.hpp"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace brelto::bench {

namespace fs = std::filesystem;

std::vector<fs::path> notes_of(const fs::path& vault) {
  std::vector<fs::path> notes;
  for (auto it = fs::recursive_directory_iterator(vault); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().starts_with(".")) {
      // Dot folders lose their whole subtree, not only their own entry.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file() && it->path().extension() == ".md") notes.push_back(it->path());
  }
  // Sorting makes the order independent of directory iteration, so picks by index name the same
  // notes on every run.
  std::sort(notes.begin(), notes.end());
  return notes;
}

std::uint64_t tree_bytes(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code error;
  // The first error ends the walk, and the total counted so far is returned.
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file(error)) total += it->file_size(error);
  }
  return total;
}

// The temporary stream flushes and closes at the end of this statement.
void touch_note(const fs::path& note) { std::ofstream(note, std::ios::app) << "\nedited for the benchmark\n"; }

}  // namespace brelto::bench
