/*
 * Supplies the process's own Environment and lets a ScopedEnvironment stand in for it. One atomic
 * pointer holds the override; active_environment reads it on each call and otherwise falls back to
 * a function-local static built from getenv and a home folder lookup. A scope publishes its own
 * member and remembers the pointer it replaced, and its destructor restores that pointer, so
 * scopes must close in the reverse order of opening.
 */
#include "app_config/environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brelto::app_config {
namespace {

std::atomic<const Environment*> g_override{nullptr};

std::optional<std::string> read_variable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> passwd_home() {
  long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when there is no fixed limit; the buffer then starts at 16384 bytes.
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (true) {
    const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // On ERANGE the buffer doubles, 16384 to 32768 and so on; once it has reached 1 MiB, a further
    // ERANGE falls through to the failure return below.
    if (rc == ERANGE && buffer.size() < (1u << 20)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
    std::filesystem::path dir(found->pw_dir);
    // A relative passwd home folder is rejected, the same rule HOME must meet.
    if (!dir.is_absolute()) return std::nullopt;
    return dir;
  }
}

std::optional<std::filesystem::path> read_home_dir() {
  // HOME wins only when it is non-empty and starts with '/'; otherwise the passwd entry of the
  // effective user decides.
  if (auto home = read_variable("HOME"); home && !home->empty() && home->front() == '/') {
    return std::filesystem::path(*home);
  }
  return passwd_home();
}

}  // namespace

const Environment& process_environment() {
  static const Environment environment{read_variable, read_home_dir};
  return environment;
}

const Environment& active_environment() {
  const Environment* override_env = g_override.load(std::memory_order_acquire);
  return override_env != nullptr ? *override_env : process_environment();
}

ScopedEnvironment::ScopedEnvironment(Environment environment)
    : environment_(std::move(environment)),
      previous_(g_override.exchange(&environment_, std::memory_order_acq_rel)) {}

ScopedEnvironment::~ScopedEnvironment() { g_override.store(previous_, std::memory_order_release); }

}  // namespace brelto::app_config
