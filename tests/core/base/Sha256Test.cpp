#include "core/base/Sha256.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "core/base/Executor.h"
#include "core/base/HexText.h"

namespace daduz {
namespace {

TEST(HexTextTest, WritesFixedDigitsAndBytePairs) {
    struct Case {
        uint64_t value;
        int digits;
        HexText::Case letters;
        const char* text;
    };
    const Case cases[] = {
        {0xFF336699u, 6, HexText::Case::Upper, "336699"},  // the low digits only
        {0xFF336699u, 8, HexText::Case::Lower, "ff336699"},
        {0x1Fu, 4, HexText::Case::Upper, "001F"},  // leading zeros kept
        {0xABCDu, 1, HexText::Case::Lower, "d"},
    };
    for (const Case& c : cases) {
        std::string out = "#";
        HexText::Append(out, c.value, c.digits, c.letters);
        EXPECT_EQ(out, std::string("#") + c.text);
    }
    const uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF};
    EXPECT_EQ(HexText::Bytes(bytes, sizeof bytes), "000fa5ff");
    EXPECT_EQ(HexText::Bytes(bytes, sizeof bytes, HexText::Case::Upper), "000FA5FF");
    EXPECT_EQ(HexText::Bytes(bytes, 0), "");
}

TEST(Sha256Test, PiecesHashAsTheWhole) {
    // FIPS 180-2's two-block message, cut inside its first block and at no boundary.
    const std::string message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    const std::string expected = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
    EXPECT_EQ(Sha256::Hex(message), expected);
    Sha256 hash;
    hash.Update(std::string_view(message).substr(0, 7));
    hash.Update("");
    hash.Update(std::string_view(message).substr(7));
    EXPECT_EQ(hash.HexDigest(), expected);

    Sha256 upper;
    upper.Update("abc");
    EXPECT_EQ(upper.HexDigest(HexText::Case::Upper),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

// A worker still hashing when the process exits, as a thumbnail's check may be when the program
// quits: libcrypto's own cleanup at exit comes after the pool's workers end, not under them.
TEST(Sha256Test, AHashOnThePoolWhileTheProcessExitsEndsCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, libcrypto not yet used
    EXPECT_EXIT(
        {
            std::atomic<bool> started{false};
            Executor::Pool().Post([&started] {
                const std::string block(1 << 20, 'x');
                for (int i = 0; i < 200; ++i) {
                    (void)Sha256::Hex(block);
                    started = true;
                }
            });
            while (!started) std::this_thread::yield();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace daduz
