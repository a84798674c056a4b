#include "doc_cache/doc_cache_write.hpp"

#include <string>
#include <system_error>

#include <fmt/core.h>

#include "base/atomic_file.hpp"

namespace brelto::doc_cache {

namespace fs = std::filesystem;

Status write_doc_cache_bytes(const fs::path& cache_file, std::string_view bytes) {
  const fs::path folder = cache_file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Failed to create {}: {}", folder.string(), ec.message()));
  }

  // What an older writer or a crash left under the plain ".tmp" name goes.
  // Our own temporary file has a name no other writer uses, so two writers
  // never remove or rename each other's half-written file.
  std::error_code ignored;
  fs::remove(fs::path(cache_file.native() + ".tmp"), ignored);
  AtomicWriteOptions options;
  options.umask_applies = true;
  auto replaced = replace_file(cache_file, bytes, options);
  if (replaced) return {};
  const FileError& error = replaced.error();
  const std::string cause = errno_text(error.code.value());
  switch (error.step) {
    case FileStep::Open:
      return fail(fmt::format("Failed to create {}: {}", error.file.string(), cause));
    case FileStep::Write:
    case FileStep::Sync:
      return fail(fmt::format("Failed to write {}: {}", error.file.string(), cause));
    case FileStep::SyncFolder:
      // In place already; only its flush to disk is in doubt.
      return {};
    case FileStep::Target:
    case FileStep::BeforeRename:
    case FileStep::Rename:
      break;
  }
  return fail(fmt::format("Failed to replace {}: {}", cache_file.string(), cause));
}

}  // namespace brelto::doc_cache
