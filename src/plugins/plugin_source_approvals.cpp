/*
 * Keeps a process-wide set of approved source paths behind one mutex. Each function locks it, then
 * works on the key that approval_key derives, so approval, withdrawal and lookup of a path always
 * agree.
 */
#include "plugins/plugin_source_approvals.hpp"

#include <mutex>
#include <set>
#include <string>

namespace brelto::plugins {

namespace {

// Function-local statics are created on first use, so the set and its mutex exist before any
// caller needs them.
std::mutex& approvals_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::set<std::string>& approved_sources() {
  static std::set<std::string> sources;
  return sources;
}

std::string approval_key(const std::filesystem::path& source) {
  // "/a/./b/" normalises to "/a/b/" and is trimmed to "/a/b"; the loop stops at one character, so
  // "/" stays "/".
  std::string key = source.lexically_normal().string();
  // "/a/b/" and "/a/b" name the same source.
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  return key;
}

}  // namespace

void approve_plugin_source(const std::filesystem::path& source) {
  std::lock_guard lock(approvals_mutex());
  approved_sources().insert(approval_key(source));
}

void withdraw_plugin_source(const std::filesystem::path& source) {
  std::lock_guard lock(approvals_mutex());
  approved_sources().erase(approval_key(source));
}

bool is_approved_plugin_source(const std::filesystem::path& source) {
  std::lock_guard lock(approvals_mutex());
  return approved_sources().count(approval_key(source)) != 0;
}

void clear_plugin_source_approvals() {
  std::lock_guard lock(approvals_mutex());
  approved_sources().clear();
}

}  // namespace brelto::plugins
