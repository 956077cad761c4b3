#pragma once
// Handing the heap's free pages back to the system.

namespace olv {

// Returns the free memory at the top of the heap and the free pages inside
// it to the system, so that what a worker thread freed after a large job
// (a cook, a 3D render) stops counting towards the program's resident size.
// Costs a walk over the allocator's free lists; call it off the GUI thread.
// Does nothing where the allocator offers no such call.
void release_free_heap() noexcept;

}  // namespace olv
