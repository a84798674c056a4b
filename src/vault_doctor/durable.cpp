#include "vault_doctor/durable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "paths/path_forms.hpp"

namespace brelto::vault_doctor {

namespace {

constexpr int kTempNameAttempts = 64;

std::string os_cause(int error) { return std::system_category().message(error); }

std::string text(const std::filesystem::path& path) { return vault::path_to_text(path); }

// Writes every byte, retrying short writes and interrupted calls; 0 or the
// error number.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int sync_fd(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

Status create_parent(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(fmt::format("Failed to create {}: {}", text(parent), ec.message()));
  return {};
}

Status write_and_sync(int fd, const std::filesystem::path& path, std::string_view bytes) {
  if (int error = write_all(fd, bytes)) return fail(fmt::format("Failed to write {}: {}", text(path), os_cause(error)));
  if (int error = sync_fd(fd)) return fail(fmt::format("Failed to sync {}: {}", text(path), os_cause(error)));
  return {};
}

std::string random_suffix() {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
  std::string suffix(6, ' ');
  for (char& c : suffix) c = kAlphabet[pick(engine)];
  return suffix;
}

// The file a write to `target` lands in: a link is followed to the end of
// its chain, a dangling one replaced itself.
std::filesystem::path write_destination(const std::filesystem::path& target) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) return target;
  auto resolved = std::filesystem::canonical(target, ec);
  return ec ? target : resolved;
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Fd guard(fd);
  (void)sync_fd(fd);
}

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  if (auto created = create_parent(path); !created) return created;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    return fail(fmt::format("Failed to create {}: {}", text(path), os_cause(error)));
  }
  Fd guard(fd);
  return write_and_sync(fd, path, bytes);
}

Result<bool> write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  if (auto created = create_parent(path); !created) return fail(created.error());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return false;
    return fail(fmt::format("Failed to create {}: {}", text(path), os_cause(error)));
  }
  Status written;
  {
    Fd guard(fd);
    written = write_and_sync(fd, path, bytes);
  }
  if (!written) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return fail(written.error());
  }
  return true;
}

Status replace_file_via_temp(const std::filesystem::path& target, std::string_view bytes,
                             const BeforeRename& before_rename) {
  if (!target.has_filename()) return fail(fmt::format("{} has no parent directory", text(target)));
  const auto destination = write_destination(target);
  auto folder = destination.parent_path();
  if (folder.empty()) folder = ".";

  // An existing file keeps its permissions; a new one gets the usual ones
  // (0666 less the umask).
  mode_t mode = 0666;
  bool keep_mode = false;
  struct stat existing {};
  if (::stat(destination.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    mode = existing.st_mode & 07777;
    keep_mode = true;
  }

  std::filesystem::path temp;
  int fd = -1;
  int open_error = EEXIST;
  for (int attempt = 0; attempt < kTempNameAttempts && open_error == EEXIST; ++attempt) {
    temp = folder / (".tmp" + random_suffix());
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keep_mode ? 0600 : mode);
    open_error = fd < 0 ? errno : 0;
  }
  if (fd < 0) {
    return fail(fmt::format("Failed to create temp file next to {}: {}", text(target), os_cause(open_error)));
  }

  auto discard = [&temp](std::string message) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return fail(std::move(message));
  };
  {
    Fd guard(fd);
    if (keep_mode) (void)::fchmod(fd, mode);
    if (int error = write_all(fd, bytes)) {
      return discard(fmt::format("Failed to write temp file for {}: {}", text(target), os_cause(error)));
    }
    if (int error = sync_fd(fd)) {
      return discard(fmt::format("Failed to sync temp file for {}: {}", text(target), os_cause(error)));
    }
  }
  if (before_rename) {
    if (auto go_ahead = before_rename(); !go_ahead) return discard(std::move(go_ahead).error());
  }
  if (::rename(temp.c_str(), destination.c_str()) != 0) {
    const int error = errno;
    return discard(fmt::format("Failed to replace {}: {}", text(target), os_cause(error)));
  }
  sync_folder(folder);
  return {};
}

}  // namespace brelto::vault_doctor
