/*
 * Builds the host's reply lines and writes one line plus its newline to a descriptor.
 * ok_reply_line places text that is already JSON between fixed pieces with a single reservation.
 * write_line sends the line's bytes straight from the caller's buffer through a two-part gathered
 * write, so the newline never has to be joined onto a copy.
 */
#include "platform/output_line.hpp"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace brelto::platform {

std::string ok_reply_line(std::string_view id, std::string_view reply) {
  constexpr std::string_view head = "{\"id\":";
  constexpr std::string_view ok = ",\"ok\":";
  std::string line;
  // The + 1 is for the closing brace; with the exact size reserved, the appends below never
  // reallocate.
  line.reserve(head.size() + id.size() + ok.size() + reply.size() + 1);
  line.append(head).append(id).append(ok).append(reply).push_back('}');
  return line;
}

bool write_line(int fd, std::string_view line) {
  static constexpr char kBreak = '\n';
  // writev only reads these buffers; the const_cast exists only to fit iovec's non-const pointer.
  iovec parts[2] = {{const_cast<char*>(line.data()), line.size()}, {const_cast<char*>(&kBreak), 1}};
  iovec* next = parts;
  int left = 2;
  while (left > 0) {
    const ssize_t n = ::writev(fd, next, left);
    // An interrupted call retries with the same remaining parts. Any other error, or a write of
    // zero bytes, gives up with false.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    auto done = static_cast<std::size_t>(n);
    // Skip the parts that this write finished. Example: a 10-byte line and n = 7 stop this loop at
    // once (7 < 10), and below the first part shrinks to its last 3 bytes with left still 2. With
    // n = 11 both parts are used up and the outer loop ends.
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<char*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  return true;
}

}  // namespace brelto::platform
