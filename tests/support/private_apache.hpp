#pragma once
// A private Apache httpd for the tests' HTTP peers: `/usr/sbin/apache2 -f
// <generated conf> -DFOREGROUND` in a folder of its own, listening on
// 127.0.0.1 only, on a port picked free. The caller gives the modules it
// needs and the configuration after the common head (server root, listen
// address, pid and log files, the prefork workers).
//
//   PrivateApache apache(folder, "WebDAV", {"alias", "dav", "dav_fs"}, body);
//
// The server accepts connections when the constructor returns; it throws
// std::runtime_error, with Apache's error log, when it cannot start. The
// destructor stops it with SIGTERM and waits for it.
//
// Apache refuses to run its workers as root: run as root, they run as
// `www-data`, so what they serve must be theirs to read (and write, for
// WebDAV); `give_to_workers` hands a path over, `make_reachable` opens a
// folder for them to pass through.
//
// Links against brelto_app (platform/process.hpp).

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"
#include "support/loopback_ports.hpp"
#include "support/temp_folder.hpp"

namespace brelto::test_support {

namespace private_apache_detail {

inline constexpr const char* kApacheProgram = "/usr/sbin/apache2";
inline constexpr const char* kApacheModules = "/usr/lib/apache2/modules";
inline constexpr const char* kHtpasswd = "/usr/bin/htpasswd";
inline constexpr const char* kWorkerUser = "www-data";

}  // namespace private_apache_detail

// Runs a tool to its end; throws with its error output when it fails.
inline void run_tool_checked(const std::vector<std::string>& argv,
                             const std::vector<std::pair<std::string, std::string>>& env = {}) {
  platform::ProcessOptions launch;
  launch.argv = argv;
  for (const auto& [name, value] : env) launch.env_changes.emplace_back(name, value);
  auto result = platform::run_to_completion(launch, {}, std::chrono::milliseconds(30000));
  if (!result) throw std::runtime_error(argv[0] + " could not be started: " + result.error());
  if (!result->status.success()) {
    throw std::runtime_error(argv[0] + " failed (" + platform::describe(result->status) + "): " +
                             result->stderr_text);
  }
}

class PrivateApache {
 public:
  // `folder` is the server's own (configuration, logs, pid file); it is
  // made reachable by the workers. `modules` are loaded besides the
  // prefork workers and authz_core, by their short names ("dav" loads
  // mod_dav.so).
  PrivateApache(std::filesystem::path folder, std::string_view what, std::initializer_list<const char*> modules,
                std::string body)
      : folder_(std::move(folder)), what_(what), modules_(modules.begin(), modules.end()), body_(std::move(body)) {
    make_reachable(folder_);
    std::filesystem::create_directories(folder_ / "run");
    // The port is free when picked but not reserved: a start that lost it
    // to someone else is tried again on another.
    std::string failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = free_loopback_port();
      write_text_file(folder_ / "httpd.conf", configuration());
      auto error = start();
      if (!error) return;
      failure = *error;
    }
    throw std::runtime_error("the test " + what_ + " server did not start: " + failure);
  }

  ~PrivateApache() {
    if (child_) platform::stop_gracefully(*child_, std::chrono::milliseconds(5000));
  }

  PrivateApache(const PrivateApache&) = delete;
  PrivateApache& operator=(const PrivateApache&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>".
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string error_log() const { return read_text_file(folder_ / "error.log"); }

  // Whether the workers run as another user than the tests (as root).
  static bool workers_change_user() { return ::geteuid() == 0; }

  // Lets the workers pass through a folder and read what it lists.
  static void make_reachable(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }

  // Makes a path (and, for a folder, everything in it) the workers' own,
  // so they can change it; nothing to do when they run as the tests.
  static void give_to_workers(const std::filesystem::path& path) {
    if (!workers_change_user()) return;
    const passwd* user = ::getpwnam(private_apache_detail::kWorkerUser);
    if (user == nullptr) throw std::runtime_error("no user www-data for Apache's workers");
    const auto own = [&](const std::filesystem::path& one) {
      if (::lchown(one.c_str(), user->pw_uid, user->pw_gid) != 0) {
        throw std::runtime_error("cannot give " + one.string() + " to www-data");
      }
    };
    own(path);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) own(entry.path());
    }
  }

  // A password file with one user, readable by the workers.
  static void write_password_file(const std::filesystem::path& file, std::string_view user, std::string_view password) {
    namespace fs = std::filesystem;
    run_tool_checked({private_apache_detail::kHtpasswd, "-b", "-c", file.string(), std::string(user),
                      std::string(password)});
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
  }

 private:
  std::string configuration() const {
    const std::string dir = folder_.string();
    std::string conf;
    conf += "ServerRoot \"" + dir + "\"\n";
    conf += "ServerName 127.0.0.1\n";
    conf += "Listen 127.0.0.1:" + std::to_string(port_) + "\n";
    conf += "PidFile \"" + dir + "/httpd.pid\"\n";
    conf += "DefaultRuntimeDir \"" + dir + "/run\"\n";
    conf += "ErrorLog \"" + dir + "/error.log\"\n";
    conf += "LogLevel warn\n";
    std::vector<std::string> modules{"mpm_prefork", "authz_core"};
    modules.insert(modules.end(), modules_.begin(), modules_.end());
    for (const auto& module : modules) {
      conf += "LoadModule " + module + "_module \"" + private_apache_detail::kApacheModules + "/mod_" + module +
              ".so\"\n";
    }
    if (workers_change_user()) conf += "User www-data\nGroup www-data\n";
    conf += "StartServers 2\nMinSpareServers 1\nMaxSpareServers 4\nMaxRequestWorkers 16\n";
    conf += "Timeout 30\nKeepAlive Off\n";
    conf += body_;
    return conf;
  }

  // Starts Apache and waits until it accepts connections; the reason
  // when it does not.
  std::optional<std::string> start() {
    platform::ProcessOptions launch;
    launch.argv = {private_apache_detail::kApacheProgram, "-f", (folder_ / "httpd.conf").string(), "-DFOREGROUND"};
    launch.stdout_mode = platform::OutputMode::Null;
    launch.stderr_mode = platform::OutputMode::Pipe;
    auto spawned = platform::ChildProcess::spawn(launch);
    if (!spawned) return spawned.error();
    platform::ChildProcess child = std::move(*spawned);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
      if (auto status = child.try_wait()) {
        return "apache2 exited (" + platform::describe(*status) + "): " + child.take_stderr() + error_log();
      }
      if (loopback_accepts(port_)) {
        child_.emplace(std::move(child));
        return std::nullopt;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    platform::stop_gracefully(child, std::chrono::milliseconds(2000));
    return "apache2 did not answer on port " + std::to_string(port_) + ": " + child.take_stderr() + error_log();
  }

  std::filesystem::path folder_;
  std::string what_;
  std::vector<std::string> modules_;
  std::string body_;
  std::uint16_t port_ = 0;
  std::optional<platform::ChildProcess> child_;
};

}  // namespace brelto::test_support
