// jemalloc's settings, which it reads from this variable when the process starts; linked
// into each of the program's executables, beside the allocator itself.
//
// Freed pages are given back to the system by jemalloc's own threads rather than by
// whichever thread allocates next: the interface thread otherwise paid for what the pool
// had freed, with pauses of 20 ms and more while a window opened. They go back after a
// second unused instead of ten, so that a long print's peak falls soon after its jobs.
// MALLOC_CONF in the environment still overrides each of these.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "background_thread:true,dirty_decay_ms:1000";
}
