#pragma once
// Handing memory that was freed back to the system. The allocator keeps
// freed small blocks for reuse, so a pass that held a vault's worth of
// short texts would otherwise keep that much resident for the rest of the
// process's life.

namespace brelto {

// Returns the allocator's free pages to the system; a hint, never fails.
void return_free_memory_to_system();

}  // namespace brelto
