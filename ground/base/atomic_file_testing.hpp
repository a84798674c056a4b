#pragma once
// Tests only: a hook that runs inside every atomic write of the current
// thread once the temp file is fully written and flushed, just before the
// rename. An error it returns abandons the write as a failed rename would;
// the hook may also end the process to stand in for a crash.

#include <filesystem>
#include <functional>
#include <system_error>

namespace brelto::detail {

using BeforeRenameHook = std::function<std::error_code(const std::filesystem::path& temp_file)>;

class ScopedBeforeRenameHook {
 public:
  explicit ScopedBeforeRenameHook(BeforeRenameHook hook);
  ~ScopedBeforeRenameHook();
  ScopedBeforeRenameHook(const ScopedBeforeRenameHook&) = delete;
  ScopedBeforeRenameHook& operator=(const ScopedBeforeRenameHook&) = delete;

 private:
  BeforeRenameHook hook_;
  const BeforeRenameHook* previous_;
};

}  // namespace brelto::detail
