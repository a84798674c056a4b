#pragma once
// Tests only: the wall clock the attachment names and dated folders of the
// current thread are taken from, set for a scope.

#include <chrono>
#include <functional>

namespace brelto::attachments::testing {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

class ScopedAttachmentClock {
 public:
  explicit ScopedAttachmentClock(WallClock clock);
  ~ScopedAttachmentClock();
  ScopedAttachmentClock(const ScopedAttachmentClock&) = delete;
  ScopedAttachmentClock& operator=(const ScopedAttachmentClock&) = delete;

 private:
  WallClock clock_;
  const WallClock* previous_;
};

}  // namespace brelto::attachments::testing
