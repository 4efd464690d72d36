#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>

namespace {

using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);

// Every executable of the program starts jemalloc with its settings: freed pages given back
// by jemalloc's own threads, after a second. Without them, the interface thread pays for
// the pool's frees.
TEST(HeapMemoryTest, TheAllocatorStartsWithTheProgramsSettings) {
    const auto control = reinterpret_cast<MallCtl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    if (control == nullptr) {
        GTEST_SKIP() << "not on jemalloc (a sanitizer build keeps its own allocator)";
    }
    bool background = false;
    size_t length = sizeof background;
    ASSERT_EQ(control("opt.background_thread", &background, &length, nullptr, 0), 0);
    EXPECT_TRUE(background);
    bool running = false;
    length = sizeof running;
    ASSERT_EQ(control("background_thread", &running, &length, nullptr, 0), 0);
    EXPECT_TRUE(running);
    ssize_t decay = 0;
    length = sizeof decay;
    ASSERT_EQ(control("opt.dirty_decay_ms", &decay, &length, nullptr, 0), 0);
    EXPECT_EQ(decay, 1000);
}

}  // namespace
