#include "platform/Allocator.h"

#include <malloc.h>

namespace tolvane::allocator {

void tuneForManySmallObjects()
{
    // A small block that is freed goes back into the heap, merged with its free neighbours, as larger ones do,
    // instead of onto the allocator's lists of small blocks kept for reuse (the per-thread cache in front of
    // the heap stays). A PDF model is hundreds of thousands of small objects: when one was let go, the next
    // request of a kilobyte or more walked and merged every block on those lists, a tenth of a long merge.
    ::mallopt(M_MXFAST, 0);
}

} // namespace tolvane::allocator
