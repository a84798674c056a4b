/*
 * Asks glibc's allocator to return free pages; elsewhere it does nothing.
 */
#include "base/free_memory.hpp"

#include <malloc.h>

namespace brelto {

void return_free_memory_to_system() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace brelto
