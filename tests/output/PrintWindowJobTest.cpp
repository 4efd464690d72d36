/*
 * Pins how a print job is read from loose JSON, written back, and stripped of its page layout. The
 * reading tests go through one round trip, JSON text to job to compact JSON, so the key order of
 * the output matters as much as the values. The last test works on jobs directly and checks when a
 * caller gets its own job back and when it gets a reduced one.
 */
#include "output/PrintWindowJob.h"

#include <gtest/gtest.h>

#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "print/runs/PrintTarget.h"

namespace daduz {
namespace {

constexpr const char* kDefaults =
    R"({"printer":"","media":"daduz","copies":1,"pages":"all","from":1,"to":1,"speed":0,)"
    R"("density":-1,"perSheet":1,"order":0,"border":0,"rotate":false,"mirror":false,)"
    R"("collate":true,"which":"all","sheetOrder":"auto","fit":false,"paper":"media","downOnly":false})";

// Wrapping the text under "v" lets a bare number or an array be passed in as easily as an object.
// The node has to stay alive during the call, since Find hands out a pointer into it.
std::string Read(const std::string& json) {
    const JsonValue node = StrictJson::ParseComposition(R"({"v":)" + json + "}");
    return JsonWriter::Compact(PrintWindowJob::ToJson(PrintWindowJob::Read(node.Find("v"))));
}

// A wrong kind, a fraction or a number beyond 32 bits gives the default: 4294967296 copies become
// 1. Border and order are instead pulled to the nearest end, so 9 becomes 3. An unknown media name
// is kept as it is.
TEST(PrintWindowJobTest, ReadGivesDefaultsForWrongKindsAndClampsTheLayout) {
    EXPECT_EQ(JsonWriter::Compact(PrintWindowJob::ToJson(PrintWindowJob::Read(nullptr))), kDefaults);
    EXPECT_EQ(Read("[1,2]"), kDefaults);
    EXPECT_EQ(Read("7"), kDefaults);
    EXPECT_EQ(Read("{}"), kDefaults);
    struct Case {
        const char* in;
        const char* key;
        const char* out;
    } cases[] = {
        {R"({"copies":0})", "copies", "1"},
        {R"({"copies":-5})", "copies", "1"},
        {R"({"copies":"3"})", "copies", "1"},
        {R"({"copies":3})", "copies", "3"},
        {R"({"copies":3.5})", "copies", "1"},
        {R"({"copies":4294967296})", "copies", "1"},
        {R"({"perSheet":3})", "perSheet", "1"},
        {R"({"perSheet":6})", "perSheet", "6"},
        {R"({"order":9})", "order", "3"},
        {R"({"order":-2})", "order", "0"},
        {R"({"order":1e308})", "order", "3"},
        {R"({"order":-1e400})", "order", "0"},
        {R"({"border":7})", "border", "2"},
        {R"({"border":"1"})", "border", "0"},
        {R"({"to":2147483648})", "to", "1"},
        {R"({"to":2147483647})", "to", "2147483647"},
        {R"({"from":-4})", "from", "-4"},
        {R"({"density":"x"})", "density", "-1"},
        {R"({"collate":0})", "collate", "true"},
        {R"({"collate":false})", "collate", "false"},
        {R"({"printer":5})", "printer", "\"\""},
        {R"({"media":"nonsense"})", "media", "\"nonsense\""},
    };
    for (const Case& c : cases) {
        const JsonValue node = StrictJson::ParseComposition(c.in);
        const JsonValue out = PrintWindowJob::ToJson(PrintWindowJob::Read(&node));
        EXPECT_EQ(JsonWriter::Compact(*out.Find(c.key)), c.out) << c.in;
    }
}

TEST(PrintWindowJobTest, WrittenAgainKeepsEveryKeyInOrder) {
    // The second position is searched in the unchanged defaults, so it is moved by 5, the letters
    // that "Label" added before it.
    EXPECT_EQ(Read(R"({"zz":1,"copies":4,"printer":"Label"})"),
              std::string(kDefaults)
                  .replace(std::string(kDefaults).find(R"("printer":"")"), 12, R"("printer":"Label")")
                  .replace(std::string(kDefaults).find(R"("copies":1)") + 5, 10, R"("copies":4)"));
}

TEST(PrintWindowJobTest, WithoutLayoutAndForALabelPrinter) {
    PrintWindowJob job;
    job.Copies = 3;
    job.PerSheet = 4;
    job.Order = 2;
    job.Which = "odd";
    job.Fit = true;
    job.Collate = false;
    const PrintWindowJob plain = PrintWindowJob::WithoutLayout(job);
    EXPECT_EQ(plain.Copies, 3);
    EXPECT_EQ(plain.PerSheet, 1);
    EXPECT_EQ(plain.Order, 0);
    EXPECT_EQ(plain.Which, "all");
    EXPECT_TRUE(plain.Collate);

    PrintTarget office;
    PrintWindowJob scratch;
    EXPECT_EQ(&PrintWindowJob::For(job, &office, scratch), &job);
    EXPECT_EQ(&PrintWindowJob::For(job, nullptr, scratch), &job);
    PrintTarget label;
    label.Direct = true;
    // The job comes back by reference, so job and scratch must both outlive the result. The
    // caller's job keeps its layout.
    const PrintWindowJob& roll = PrintWindowJob::For(job, &label, scratch);
    EXPECT_NE(&roll, &job);
    EXPECT_EQ(roll.Which, "all");
    EXPECT_FALSE(roll.Fit);
    EXPECT_EQ(job.Which, "odd");
    EXPECT_TRUE(job.Fit);
}

}  // namespace
}  // namespace daduz
