// Heap allocations made by the calling thread so far. The benchmark program
// replaces the global operator new (alloc_counter.cpp) to count them; the count
// is per thread, so it costs next to nothing and ignores other threads.
#pragma once

#include <cstdint>

namespace tarvo::bench {

std::uint64_t allocations_on_this_thread() noexcept;

}  // namespace tarvo::bench
