#pragma once
// How the process's allocator hands memory back to the system.

namespace ombrisk {

// Image-sized buffers (4 MiB and more) are mapped on their own and unmapped when freed.
// Without this, the allocator raises its threshold after the first large free and later buffers
// stay resident after use, so the peak grows with every stage of a large image. Call once, at the
// start of main.
void return_large_buffers_to_system();

}  // namespace ombrisk
