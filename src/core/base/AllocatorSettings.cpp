// jemalloc's settings, which it reads from this variable when the process starts; linked
// into each of the program's executables, beside the allocator itself.
//
// Freed pages are given back to the system by jemalloc's own threads rather than by
// whichever thread allocates next: the interface thread otherwise paid for what the pool
// had freed, with pauses of 20 ms and more while a window opened. They go back after
// 300 ms unused instead of ten seconds: a long print frees its jobs' buffers on one
// thread's heap while the next are taken on another's, and with a second's wait a 100,000
// row run after an earlier one held 25-30 MB more of them at its peak, at the same pace.
// MALLOC_CONF in the environment still overrides each of these.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:300";
}
