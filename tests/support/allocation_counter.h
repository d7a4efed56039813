#pragma once

// Counts heap allocations, for the tests and benchmarks that show a steady frame allocates
// nothing. Linking lurk_allocation_counter replaces the global operator new and delete of the
// executable (plain malloc and free underneath); read the count around the code measured:
//
//   const auto before = lurk::testing::heapAllocations();
//   world.step(dt);
//   EXPECT_EQ(lurk::testing::heapAllocations() - before, 0);

#include <cstdint>

namespace lurk::testing {

// Allocations through any form of operator new since the program started.
std::int64_t heapAllocations();
// Bytes asked for by those allocations (freed ones included) since the program started.
std::int64_t heapBytesAllocated();

}  // namespace lurk::testing
