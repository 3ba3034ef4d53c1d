#pragma once

// Recast allocates and frees the same big arrays for every tile (the height field's columns and
// span pools, the compact field's cells and spans). Each thread keeps the blocks it frees during a
// build for the next tile rather than handing them back to the system, which would fault fresh
// pages in for every tile; what a thread kept goes back when its build (or the thread) ends.
// Blocks under 4 KiB come and go through malloc; a thread keeps at most 32 MiB; a kept block is
// reused for a request that fills at least half of it.
namespace vezu::recast_blocks {

// Before Recast's first allocation: every block Recast frees must have come from this allocator
// (the header before it says how big it is), so the nav builder, the one user of Recast, installs
// it before it builds.
void install();
// What the calling thread kept goes back to the system.
void release_kept();

}  // namespace vezu::recast_blocks
