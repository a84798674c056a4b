#pragma once
// The system clipboard's plain text, through a small clipboard program run
// as a child for each request (wl-paste/wl-copy under Wayland, xclip under
// X). Each program gets a time limit; its output is drained while it runs,
// so a clipboard larger than a pipe's buffer never stalls it.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace brelto::platform {

inline constexpr std::chrono::milliseconds kClipboardTimeLimit{2000};

struct ClipboardPrograms {
  std::vector<std::string> read;   // prints the clipboard on stdout
  std::vector<std::string> write;  // takes the new clipboard on stdin
};

// The programs of the running desktop session.
ClipboardPrograms system_clipboard_programs();

// Runs `argv` and answers its standard output, decoded lossily, unchanged
// otherwise (no trimming). Errors are the page's texts.
Result<std::string> read_clipboard_text(const std::vector<std::string>& argv,
                                        std::chrono::milliseconds limit = kClipboardTimeLimit);

// Runs `argv` with `text` on its standard input, then end of file.
Status write_clipboard_text(const std::vector<std::string>& argv, std::string_view text,
                            std::chrono::milliseconds limit = kClipboardTimeLimit);

}  // namespace brelto::platform
