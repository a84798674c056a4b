/*
 * Reads the process's own argument list from /proc/self/cmdline and its current folder through
 * std::filesystem; neither function throws on failure.
 */
#include "platform/process_info.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace brelto::platform {

std::vector<std::string> current_process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // The file holds NUL-terminated entries, so "prog\0-v\0" gives {"prog", "-v"}. A last entry with
  // no NUL is still kept, and an unreadable file gives an empty list.
  while (start < raw.size()) {
    std::size_t end = raw.find('\0', start);
    if (end == std::string::npos) end = raw.size();
    args.emplace_back(raw.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::optional<std::filesystem::path> current_folder() {
  std::error_code error;
  auto folder = std::filesystem::current_path(error);
  if (error) return std::nullopt;
  return folder;
}

}  // namespace brelto::platform
