#pragma once
// Writing a whole buffer to a file descriptor, retrying short writes and
// interrupted calls.

#include <string_view>

namespace brelto::vault_cache {

// False on the first failed write (errno tells why).
bool write_all(int fd, std::string_view bytes);

}  // namespace brelto::vault_cache
