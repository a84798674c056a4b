/*
 * Turns the low-level file writers' step-and-code errors into "Failed to ... {path}: {cause}"
 * texts. Two of the writers create missing parent folders first. One writes in place; the other
 * only creates a new file, and it reports a taken name as false rather than as an error. The third
 * writer replaces a file through a temp file and lets a caller's check veto the final rename.
 */
#include "vault_doctor/durable.hpp"

#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"
#include "paths/path_forms.hpp"

namespace brelto::vault_doctor {

namespace {

std::string os_cause(const std::error_code& error) { return errno_text(error.value()); }

std::string text(const std::filesystem::path& path) { return paths::path_to_text(path); }

Status create_parent(const std::filesystem::path& path) {
  const auto parent = path.parent_path();
  // A bare file name has an empty parent and needs no folder.
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(fmt::format("Failed to create {}: {}", text(parent), ec.message()));
  return {};
}

std::string in_place_error(const std::filesystem::path& path, const FileError& error) {
  switch (error.step) {
    case FileStep::Write:
      return fmt::format("Failed to write {}: {}", text(path), os_cause(error.code));
    case FileStep::Sync:
      return fmt::format("Failed to sync {}: {}", text(path), os_cause(error.code));
    // Every other step, the open included, is reported as a failed creation.
    default:
      return fmt::format("Failed to create {}: {}", text(path), os_cause(error.code));
  }
}

}  // namespace

Status write_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  if (auto created = create_parent(path); !created) return created;
  if (auto written = write_file_in_place(path, bytes); !written) return fail(in_place_error(path, written.error()));
  return {};
}

Result<bool> write_new_file_durably(const std::filesystem::path& path, std::string_view bytes) {
  if (auto created = create_parent(path); !created) return fail(created.error());
  auto written = create_new_file(path, bytes);
  if (!written) {
    // Only an open that found the name already taken gives a plain false, so a caller can try
    // another name; every other failure becomes an error text.
    if (written.error().step == FileStep::Open && written.error().code == std::errc::file_exists) return false;
    return fail(in_place_error(path, written.error()));
  }
  return true;
}

Status replace_file_via_temp(const std::filesystem::path& target, std::string_view bytes,
                             const BeforeRename& before_rename) {
  if (!target.has_filename()) return fail(fmt::format("{} has no parent directory", text(target)));
  AtomicWriteOptions options = created_through_umask();
  std::string refusal;
  if (before_rename) {
    // The caller's refusal text is stored here, and replace_file sees only operation_canceled,
    // which stops it before the rename. The BeforeRename case below then returns the stored text.
    options.before_rename = [&](const std::filesystem::path&) -> std::error_code {
      auto go_ahead = before_rename();
      if (go_ahead) return {};
      refusal = std::move(go_ahead).error();
      return std::make_error_code(std::errc::operation_canceled);
    };
  }
  auto replaced = replace_file(target, bytes, options);
  if (replaced) return {};
  const FileError& error = replaced.error();
  switch (error.step) {
    case FileStep::Open:
      return fail(fmt::format("Failed to create temp file next to {}: {}", text(target), os_cause(error.code)));
    case FileStep::Write:
      return fail(fmt::format("Failed to write temp file for {}: {}", text(target), os_cause(error.code)));
    case FileStep::Sync:
      return fail(fmt::format("Failed to sync temp file for {}: {}", text(target), os_cause(error.code)));
    case FileStep::BeforeRename:
      return fail(std::move(refusal));
    case FileStep::SyncFolder:
      // The new content is in place; only its flush to disk is in doubt.
      return {};
    case FileStep::Target:
    case FileStep::Rename:
      break;
  }
  // Target and Rename failures share this generic replace message.
  return fail(fmt::format("Failed to replace {}: {}", text(target), os_cause(error.code)));
}

}  // namespace brelto::vault_doctor
