// Scenes numbered from the program's field counter store.
#include "codes/FieldCounterNumbers.h"

#include <gtest/gtest.h>

#include "codes/CodesTestSupport.h"
#include "codes/FieldCounterStore.h"
#include "core/base/FileBytes.h"
#include "core/culture/PrintClock.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "render/text/TextShaper.h"

namespace daduz {
namespace {

// Gives each test its own home and a fixed print time, so stored counters and dates in payloads
// are predictable.
class SceneCountersTest : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        static const bool loaded = [] {
            Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
            return true;
        }();
        (void)loaded;
        // This date is what appears as 260314 in the expected payloads.
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        sample_ = JsonReader::Parse(FileBytes::ReadAll(
            std::filesystem::path(DADUZ_TEST_DATA) / "sample-label.qx", 1u << 20));
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        Paths::ResetRootForTesting();
        TempHome::TearDown();
    }
    // Refers into sample_, so it is valid only while that document stays unchanged.
    const JsonValue& Counter() const { return (*sample_.Find("variables"))[0]; }

    JsonValue sample_;
};

TEST_F(SceneCountersTest, ScenesShowTheStoredNextNumberWithoutTakingIt) {
    TextShaper shaper;
    const SceneBuilder builder = FieldCounterNumbers::Builder();
    // Nothing stored yet: the counter's start.
    EXPECT_EQ(builder.Build(sample_, &shaper).Codes()[0].Payload(),
              "[01]04601234567893[11]260314[21]000001");
    const FieldCounterStore store = FieldCounterStore::Default();
    // Stored under the counter's own id, which is how the builder finds it; 42 is then shown
    // padded to six digits as 000042.
    store.Set({{ValueRules::S(Counter(), "id"), 42}});
    // Built twice because a build that took the number would show 000043 the second time.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(builder.Build(sample_, &shaper).Codes()[0].Payload(),
                  "[01]04601234567893[11]260314[21]000042");
    }
    // The stored value is read back as well, to show that neither build advanced it.
    EXPECT_EQ(store.Read().at(ValueRules::S(Counter(), "id")), 42);
}

TEST_F(SceneCountersTest, ADamagedStoreShowsTheStart) {
    const FieldCounterStore store = FieldCounterStore::Default();
    store.Set({{ValueRules::S(Counter(), "id"), 42}});
    // Overwrites the stored 42 with text that is not JSON, so the number shown falls back to the
    // counter's start, 1, without an exception.
    WriteText(store.Path(), "{не json");
    EXPECT_EQ(FieldCounterNumbers::Shown()(Counter()), 1);
}

}  // namespace
}  // namespace daduz
