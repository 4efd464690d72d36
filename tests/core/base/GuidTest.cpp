#include "core/base/Guid.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace daduz {
namespace {

// More ids than one draw of the generator holds, from two threads: all distinct, all of
// version 4 and the RFC variant.
TEST(Guid, NewIdsAreDistinctRandomVersionFourAcrossDrawsAndThreads) {
    std::vector<Guid> first, second;
    std::thread other([&] {
        for (int i = 0; i < 1000; ++i) {
            second.push_back(Guid::New());
        }
    });
    for (int i = 0; i < 1000; ++i) {
        first.push_back(Guid::New());
    }
    other.join();
    std::set<std::string> seen;
    for (const std::vector<Guid>* ids : {&first, &second}) {
        for (const Guid& id : *ids) {
            EXPECT_TRUE(seen.insert(id.Hex()).second) << id.Hyphenated();
            EXPECT_EQ(id.Value()[6] >> 4, 4);
            EXPECT_EQ(id.Value()[8] & 0xC0, 0x80);
            EXPECT_EQ(Guid::ParseHyphenated(id.Hyphenated()), id);
        }
    }
}

// A child of a fork draws afresh: the ids its parent had drawn ahead are not handed out
// twice.
TEST(Guid, ForkedChildNeverRepeatsTheParentsNextIds) {
    Guid::New();  // the parent's draw is under way
    int pipe_[2];
    ASSERT_EQ(::pipe(pipe_), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string text;
        for (int i = 0; i < 8; ++i) {
            text += Guid::New().Hex();
        }
        const ssize_t written = ::write(pipe_[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(pipe_[1]);
    std::string fromChild;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) {
        fromChild.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(fromChild.size(), 8u * 32);
    std::set<std::string> childIds;
    for (size_t i = 0; i < fromChild.size(); i += 32) {
        childIds.insert(fromChild.substr(i, 32));
    }
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(childIds.count(Guid::New().Hex()), 0u);
    }
}

}  // namespace
}  // namespace daduz
