// Hostile and broken answers of the workspace service, and identity files that are not one:
// each gives its code or text, an interrupted job stays for the next pass, and a store that
// accepted nothing is not written.
#include <sys/stat.h>

#include "core/storage/DeviceSecrets.h"
#include "core/storage/Paths.h"
#include "marking/PoolTestSupport.h"

namespace daduz {
namespace {

using testing::FailureOf;
using testing::G;

// Feeds broken session and job answers, then unusable identity files, and compares the code or
// message that comes out. The service cases share one store: a good pass prepares it, a dropped
// take leaves one job pending, and each case must leave both as they were until a clean pass
// finishes the job. The identity cases share one file path, rewritten for each case, and check
// that no device identity appears before a good file is installed.
class HonestPoolBadInputTest : public testing::PoolTest {
  protected:
    // A pool over a client of its own: a fresh session for every case.
    HonestPool Fresh() { return HonestPool(Store(), NewClient()); }
};

// The pending job is what gives the later passes a take and a fetch to send. Without it the cases
// on "ops" would have no answer to spoil.
TEST_F(HonestPoolBadInputTest, BrokenAnswersLeaveTheStoreAndThePendingJobAsTheyWere) {
    Load(1, 20);
    Fresh().Synchronize(false, {});
    // A job cut short after it was written: it waits in the store for the next pass.
    Server().Switches(R"({"switches":[{"on":"ops","type":"pool.take","drop":true,"times":2}]})");
    EXPECT_EQ(FailureOf([&] { Fresh().Prepare({{G, false, 4}}, {}, {}, ""); }), "UNAVAILABLE");
    ASSERT_EQ(Listed("pending"), 1u);
    // At 1,000,000 characters the answer stays far below the 2,097,153 bytes of the oversized
    // case, so the long token itself is what gets tested.
    const std::string huge(1'000'000, 't');
    const struct {
        const char* Name;
        // Held as a std::string because the 1 MB token case is joined together at run time, and a
        // bare pointer into that temporary would dangle.
        std::string Switch;
        // Either a bare code such as INVALID_RESPONSE or, after "!", the text of the failure.
        const char* Result;
    } cases[] = {
        {"a workspace without a salt", R"({"on":"session","patch":{"workspace":{"salt":null}}})", "!MISSING_STRING: salt"},
        {"a salt that is not base64url", R"({"on":"session","patch":{"workspace":{"salt":"a!b"}}})",
         "!Неверная соль пула кодов"},
        {"a workspace without an epoch", R"({"on":"session","patch":{"workspace":{"epoch":null}}})",
         "!Неполный ответ сервера: нет числа «epoch»"},
        {"another salt for the same workspace", R"({"on":"session","patch":{"workspace":{"salt":"b3RoZXI"}}})",
         "WORKSPACE_CHANGED"},
        {"a workspace that is an array", R"({"on":"session","patch":{"workspace":[]}})", "UNAVAILABLE"},
        {"an empty token", R"({"on":"session","patch":{"token":""}})", "UNAVAILABLE"},
        {"a token of 1 MB", R"({"on":"session","patch":{"token":")" + huge + R"("}})", "UNAVAILABLE"},
        {"another station", R"({"on":"session","patch":{"station":{"id":"s"}}})", "UNAVAILABLE"},
        {"a session answer of 2 MiB + 1", R"({"on":"session","size":2097153})", "UNAVAILABLE"},
        {"no results", R"({"on":"ops","type":"pool.take","patch":{"results":[]}})", "INVALID_RESPONSE"},
        {"results that are a text", R"({"on":"ops","type":"pool.take","patch":{"results":"ok"}})", "INVALID_RESPONSE"},
        {"a result that is no object", R"({"on":"ops","type":"pool.take","patch":{"results":[1]}})", "INVALID_RESPONSE"},
        {"a total that lies", R"({"on":"ops","type":"pool.take","total_delta":100})", "INVALID_RESPONSE"},
        {"a total that is a text", R"({"on":"ops","type":"pool.take","patch":{"results":[{"total":"4"}]}})",
         "INVALID_RESPONSE"},
        {"codes without their text", R"({"on":"ops","type":"pool.fetch","no_c":true})", "!MISSING_STRING: c"},
        {"a code that does not parse", R"({"on":"ops","type":"pool.fetch","bad_code":true})", "INVALID_RESPONSE"},
        {"codes of another organisation", R"({"on":"ops","type":"pool.fetch","other_org":true})", "INVALID_RESPONSE"},
        {"a page that is not a list", R"({"on":"ops","type":"pool.fetch","patch":{"results":[{"codes":{}}]}})",
         "INVALID_RESPONSE"},
        {"an answer of 2 MiB + 1", R"({"on":"ops","type":"pool.fetch","size":2097153})", "UNAVAILABLE"},
    };
    // Read after the interrupted job was stored, so the comparison covers that job too.
    const auto before = Written();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(R"({"switches":[)" + c.Switch + "]}");
        EXPECT_EQ(FailureOf([&] { Fresh().Synchronize(true, {}); }), c.Result);
        EXPECT_EQ(Written(), before);
        EXPECT_EQ(Listed("pending"), 1u);
        // The cases on pool.fetch fail after the take has gone through, and even then no code may
        // reach the store.
        EXPECT_EQ(Taken(), 0u);
    }
    // The switch of the last case must go first, or the closing pass could meet it again.
    Server().NoSwitches();
    Fresh().Synchronize(true, {});
    EXPECT_EQ(Taken(), 4u) << "the next good pass finishes the job";
    // The same job was taken again in many of the cases, yet the service counts 4 codes issued,
    // not 4 for each attempt.
    EXPECT_EQ(Count("issued"), 4);
}

TEST_F(HonestPoolBadInputTest, IdentityFilesThatAreNotOneAreRefusedAndNothingIsInstalled) {
    // The 1 MB and array cases wrap this valid text, so only the size or the outer shape can be
    // the reason for refusal.
    const std::string good = ReadText(Server().IdentityFile('a'));
    const struct {
        const char* Name;
        std::string Text;
        const char* Message;
    } cases[] = {
        {"not JSON", "deviceId=1", "Файл удостоверения не в формате JSON"},
        {"1 MB", std::string(1'000'000, ' ') + good, "Файл удостоверения больше 64 КБ"},
        {"an array", "[" + good + "]", "Файл удостоверения должен быть объектом JSON"},
        {"no workspace", R"({"identity":{"deviceId":"d"}})", "MISSING_STRING: workspace"},
        {"no identity object", R"({"workspace":"w","identity":"d"})", "MISSING_OBJECT: identity"},
        {"no device id", R"({"workspace":"w","identity":{"fingerprint":"f"}})", "MISSING_STRING: deviceId"},
    };
    const std::string file = (Root() / "identity.json").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteText(file, c.Text);
        // Stays empty if Install throws nothing, which fails the comparison below because no case
        // expects an empty message.
        std::string message;
        try {
            WorkspaceIdentity::Install(file);
        } catch (const std::exception& e) {
            message = e.what();
        }
        // Compares only the beginning, so what() may go on with details. A shorter message is
        // simply a mismatch, since substr from 0 cannot throw.
        EXPECT_EQ(message.substr(0, std::string(c.Message).size()), c.Message);
        EXPECT_FALSE(WorkspaceIdentity::Device().Get().has_value());
    }
    // A FIFO where the file should be is refused at once, never waited on.
    const std::string fifo = (Root() / "identity.fifo").string();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // assertion matters because a missing file could also make Install throw.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(WorkspaceIdentity::Install(fifo), IoError);

    // The good one, and an identity without a fingerprint gets this computer's.
    WriteText(file, R"({"workspace":"w","identity":{"deviceId":"d-1","name":"Склад"}})");
    WorkspaceIdentity::Install(file);
    const auto installed = WorkspaceIdentity::Device().Get();
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->Workspace, "w");
    EXPECT_EQ(ValueRules::S(installed->Object, "name"), "Склад");
    EXPECT_EQ(ValueRules::S(installed->Object, "fingerprint"),
              WorkspaceIdentity::MachineFingerprint().value_or("none"));
    EXPECT_EQ(WorkspaceIdentity::MachineFingerprint()->size(), 64u);
    // A secret damaged on disk is no identity, not a failure of every pass.
    const std::string secret =
        DeviceSecrets::PathOf(Paths::At("runtime/profile"), WorkspaceIdentity::kSecret);
    std::string sealed = ReadText(secret);
    // Flipping the lowest bit always changes the last byte and keeps the length, so the damage is
    // to the content and not a truncation.
    sealed[sealed.size() - 1] ^= 1;
    WriteText(secret, sealed);
    EXPECT_FALSE(WorkspaceIdentity::Device().Get().has_value());
}

}  // namespace
}  // namespace daduz
