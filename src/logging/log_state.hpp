#pragma once
// The process-wide log state behind one lock, and its reply record.

#include <filesystem>
#include <string>

namespace brelto::logging {

struct LogState {
  std::string level;                // as chosen at start-up or last given by the page
  std::filesystem::path directory;  // empty when no folder is in use
  bool enabled = false;
  bool using_install_dir = false;   // the "logs" folder beside the executable
};

// Reply of get_log_status and apply_log_settings.
struct LogStatus {
  bool enabled = false;
  std::string level;
  std::string directory;
  bool using_install_dir = false;
};

// Replaces the whole state; the first store creates it.
void store_log_state(LogState state);

// A copy of the state; before the first store: enabled false, level
// "trace", directory "", using_install_dir false.
LogStatus read_log_state();

// Sets `enabled` and `level` of an existing state, keeping the folder.
// Does nothing before the first store.
void update_log_switch(bool enabled, std::string level);

// True when the state exists and logging is switched on.
bool log_switched_on();

}  // namespace brelto::logging
