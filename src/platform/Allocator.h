#pragma once

namespace tolvane::allocator {

// Sets the C library's allocator up for this program's work. Called once by each program's main() before any
// thread starts.
void tuneForManySmallObjects();

} // namespace tolvane::allocator
