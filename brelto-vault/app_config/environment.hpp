#pragma once
// What the configuration folder policy reads from the outside world besides
// the file system: environment variables and the user's home folder.
//
// Every policy call reads them afresh through `active_environment()`, which is
// the real process environment unless a `ScopedEnvironment` is alive.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace brelto::app_config {

struct Environment {
  // The raw bytes of an environment variable, or none when it is unset.
  std::function<std::optional<std::string>(const std::string& name)> variable;
  // The user's home folder, or none when it cannot be found.
  std::function<std::optional<std::filesystem::path>()> home_dir;
};

// The process's own environment: getenv, and for the home folder HOME when
// it holds an absolute path, else the passwd entry of the effective user.
const Environment& process_environment();

// The environment policy calls use right now.
const Environment& active_environment();

// Replaces the environment seen by policy calls for its lifetime (tests).
// Scopes nest; they are meant to be opened and closed on one thread.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(Environment environment);
  ~ScopedEnvironment();
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  Environment environment_;
  const Environment* previous_;
};

}  // namespace brelto::app_config
