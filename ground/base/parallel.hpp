#pragma once
// Work spread over the machine's cores, for the passes over every note of a
// vault (stat walks, reads, parses). The helper threads live as long as the
// process and serve every call; each call has finished all its pieces
// before it returns: nothing of a call runs after it.

#include <cstddef>
#include <functional>

namespace brelto {

// How many threads a parallel pass uses: the cores the process may run on,
// at least 1 and at most 16.
std::size_t parallel_workers();

// Calls `chunk(begin, end)` over [0, count) in pieces of `grain` items
// (at least 1), handed out in order to up to `parallel_workers()` threads,
// the calling thread among them; one thread for a count of one piece. Every
// piece has been run when it returns. The first exception a piece throws is
// rethrown here once all threads have stopped; pieces not yet started are
// then skipped. Files opened for reading on the helper threads count for
// the calling thread too (files_opened_for_reading).
void parallel_for(std::size_t count, std::size_t grain, const std::function<void(std::size_t, std::size_t)>& chunk);

}  // namespace brelto
