#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/base/HeapMemory.h"

namespace {

using MallCtl = int (*)(const char*, void*, size_t*, void*, size_t);

// Every executable of the program starts jemalloc with its settings: freed pages given back
// by jemalloc's own threads, after 300 ms. Without them, the interface thread pays for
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
    EXPECT_EQ(decay, 300);
}

// A pool thread that read a large page gives its own arena's free pages back, and only
// its own: the pages stay dirty until the call, and none are left after it.
TEST(HeapMemoryTest, AThreadGivesBackItsOwnArenasFreePages) {
    const auto control = reinterpret_cast<MallCtl>(::dlsym(RTLD_DEFAULT, "mallctl"));
    if (control == nullptr) {
        GTEST_SKIP() << "not on jemalloc (a sanitizer build keeps its own allocator)";
    }
    const auto dirty = [control](unsigned arena) {
        uint64_t epoch = 1;
        size_t length = sizeof epoch;
        control("epoch", &epoch, &length, &epoch, length);
        size_t pages = 0;
        length = sizeof pages;
        const std::string name = "stats.arenas." + std::to_string(arena) + ".pdirty";
        EXPECT_EQ(control(name.c_str(), &pages, &length, nullptr, 0), 0);
        return pages;
    };
    size_t before = 0, after = 0;
    std::thread([&] {
        unsigned arena = 0;
        size_t length = sizeof arena;
        ASSERT_EQ(control("thread.arena", &arena, &length, nullptr, 0), 0);
        {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (int i = 0; i < 512; ++i) {
                blocks.push_back(std::make_unique<char[]>(64 * 1024));
                blocks.back()[0] = char(i);
            }
        }
        control("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        before = dirty(arena);
        daduz::HeapMemory::TrimThread();
        after = dirty(arena);
    }).join();
    EXPECT_GT(before, 0u);
    EXPECT_EQ(after, 0u);
}

}  // namespace
