// The workspace client against the stand-in service: sessions and how each session answer
// is judged, the local fallback, a moved station, renewed sessions, the change feed's
// address, the injected monotonic clock, cancellation, and what stays on disk.
#include <chrono>
#include <regex>
#include <thread>

#include "core/base/Task.h"
#include "marking/PoolTestSupport.h"

namespace daduz {
namespace {

using testing::FailureOf;

class WorkspaceClientTest : public testing::PoolTest {
  protected:
    // The session of a fresh client: "ok", "local", or the failure's code.
    std::string SessionOf(WorkspaceClient& client) {
        std::string result;
        // A throw leaves `result` empty, and FailureOf then supplies the text, so one string tells
        // the three outcomes apart. A failure that is not a WorkspaceFailure shows up with a
        // leading "!".
        const std::string failure = FailureOf([&] { result = client.Session({}) ? "ok" : "local"; });
        return failure.empty() ? result : failure;
    }
};

TEST_F(WorkspaceClientTest, EachSessionAnswerIsJudged) {
    // The million characters keep the whole answer below the 2 MiB limit tested further down, so
    // this row is about the length of the token itself.
    const std::string big(1'000'000, 'T');
    struct Case {
        const char* Name;
        // One switch object, or empty for an unaltered answer. Without "times" a switch serves a
        // single request, which is why the station that moved once gets its session on the second
        // try.
        std::string Switches;  // of the session request
        std::string Result;
        size_t Sessions;       // session requests sent
        bool Fallback;         // the store went back to local codes
    };
    // Only a 404 without the DEVICE_UNKNOWN code and a 405 lead to local work. Other refusals and
    // malformed answers must leave the store bound, or a passing fault of the service would switch
    // the station to local codes. A code in the body is reported as it stands; without one the
    // result is UNAVAILABLE.
    const Case cases[] = {
        {"accepted", "", "ok", 1, false},
        {"an unknown device is the service's answer",
         R"({"on":"session","status":404,"json":{"error":{"code":"DEVICE_UNKNOWN","message":"Устройство не найдено"}}})",
         "DEVICE_UNKNOWN", 1, false},
        {"another 404 means not offered",
         R"({"on":"session","status":404,"json":{"error":{"code":"NOT_HERE","message":"Нет такого"}}})",
         "local", 1, true},
        {"a 404 without a body", R"({"on":"session","status":404,"text":""})", "local", 1, true},
        {"a 405", R"({"on":"session","status":405,"text":"<html>"})", "local", 1, true},
        {"a moved station once: one new station, one more session",
         R"({"on":"session","status":409,"json":{"error":{"code":"STATION_MOVED"}}})", "ok", 2, false},
        {"moved twice",
         R"({"on":"session","times":2,"status":409,"json":{"error":{"code":"STATION_MOVED"}}})",
         "STATION_MOVED", 2, false},
        {"another workspace", R"({"on":"session","patch":{"workspace":{"id":"ws-other"}}})",
         "UNAVAILABLE", 1, false},
        {"another workspace with a code",
         R"({"on":"session","patch":{"workspace":{"id":"ws-other"},"error":{"code":"WRONG_SPACE"}}})",
         "WRONG_SPACE", 1, false},
        {"another station", R"({"on":"session","patch":{"station":{"id":"s-other"}}})", "UNAVAILABLE", 1, false},
        {"a workspace that is an array", R"({"on":"session","patch":{"workspace":[1]}})", "UNAVAILABLE", 1, false},
        {"no station object", R"({"on":"session","patch":{"station":null}})", "UNAVAILABLE", 1, false},
        {"an empty token", R"({"on":"session","patch":{"token":""}})", "UNAVAILABLE", 1, false},
        {"a token of 1 MB", R"({"on":"session","patch":{"token":")" + big + R"("}})", "UNAVAILABLE", 1, false},
        {"a token that would add a header line",
         R"({"on":"session","patch":{"token":"abc\r\nX-Evil: 1"}})", "UNAVAILABLE", 1, false},
        {"a body that is not JSON", R"({"on":"session","status":200,"text":"token=abc"})", "UNAVAILABLE", 1, false},
        {"a redirect is not followed",
         R"({"on":"session","status":302,"headers":{"Location":"/api/v1/workspace/session"}})",
         "UNAVAILABLE", 1, false},
        {"an answer of 2 MiB + 1 bytes", R"({"on":"session","size":2097153})", "UNAVAILABLE", 1, false},
        {"a failing answer without a code", R"({"on":"session","status":500,"json":{"error":{}}})",
         "UNAVAILABLE", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(c.Switches.empty() ? R"({"switches":[]})" : R"({"switches":[)" + c.Switches + "]}");
        // Requests() counts over the whole log, so it has to be emptied for each row or the
        // expected session counts would add up.
        Server().ClearLog();
        // A bound store, so that a fallback shows.
        Store().PoolStation("machine-x", true);
        // Read only after PoolStation has run, and again in each row, because an earlier row may
        // have replaced the station or undone the binding.
        const std::string before = Station();
        Store().BindPool(before, JsonReader::Parse(R"({"id":"ws","salt":"c2FsdA","epoch":1})"));
        // A new client per row, since a session or a fallback hour kept from the row before would
        // answer without any request.
        auto client = NewClient();
        EXPECT_EQ(SessionOf(*client), c.Result);
        EXPECT_EQ(Requests("session"), c.Sessions);
        EXPECT_EQ(Store().Pooled(), !c.Fallback);
        EXPECT_EQ(client->Workspace().has_value(), c.Result == "ok");
        // Both rows with a moved station come here, including the one that ends in STATION_MOVED:
        // the retry must carry the replacement, and the store must keep it even when the retry
        // fails too.
        if (c.Sessions == 2) {
            std::vector<std::string> sent;
            for (const std::string& line : Server().Log()) {
                sent.push_back(ValueRules::S(*JsonReader::Parse(line).Find("body"), "station"));
            }
            // Stops the test before the indexing below could read past the end.
            ASSERT_EQ(sent.size(), 2u);
            EXPECT_NE(sent[0], sent[1]) << "the store gave a new station";
            EXPECT_EQ(sent[1], Station());
        }
        if (c.Result == "ok") {
            EXPECT_EQ(client->Station(), Station());
            EXPECT_EQ(client->StationName(), "Компьютер A");
            EXPECT_EQ(ValueRules::S(*client->Workspace(), "id"), identity_.Value->Workspace);
        }
        if (c.Fallback) {
            // An hour without a session: a request fails at once and nothing goes out.
            Server().ClearLog();
            // now_ has not moved since the refusal, so the fallback hour is still running.
            EXPECT_EQ(FailureOf([&] { client->Ops("pool", JsonValue::MakeArray(), {}); }), "FEATURE_OFF");
            EXPECT_TRUE(Server().Log().empty());
        }
    }
}

TEST_F(WorkspaceClientTest, TheSessionRequestCarriesTheIdentityAndThisComputer) {
    auto client = NewClient();
    ASSERT_TRUE(client->Session({}));
    const std::vector<std::string> log = Server().Log();
    ASSERT_EQ(log.size(), 1u);
    const JsonValue entry = JsonReader::Parse(log[0]);
    EXPECT_EQ(ValueRules::S(entry, "path"), "/api/v1/workspace/session");
    EXPECT_EQ(ValueRules::S(entry, "client"), "desktop");
    const JsonValue& body = *entry.Find("body");
    // Walks the identity's own members, so a field added to the identity file is checked here
    // without a change to the test.
    for (const auto& [key, value] : identity_.Value->Object.Members()) {
        EXPECT_EQ(*body.Find(*key), value) << *key;
    }
    EXPECT_EQ(ValueRules::S(body, "station"), Station());
    EXPECT_EQ(ValueRules::S(body, "platform"), "Linux");
    EXPECT_EQ(ValueRules::S(body, "version"), "1128");
    // The machine key is the fingerprint's hex SHA-256.
    EXPECT_EQ(ValueRules::S(*Store().PoolSnapshot(), "machine"),
              Sha256::Hex(ValueRules::S(identity_.Value->Object, "fingerprint")));
}

// Both limits are tested one tick before and exactly at the end: at kTokenLife - 1 the session is
// still used, at kTokenLife a new one is requested. Using a session does not prolong it, as the
// requests made in its last tick show.
TEST_F(WorkspaceClientTest, ASessionLastsFiftyNineMinutesFiftySecondsOnTheMonotonicClock) {
    auto client = NewClient();
    ASSERT_TRUE(client->Session({}));
    now_ += WorkspaceClient::kTokenLife - 1;
    ASSERT_TRUE(client->Session({}));
    client->Changes("pool", -1, {});
    EXPECT_EQ(Requests("session"), 1u);
    now_ += 1;
    ASSERT_TRUE(client->Session({}));
    EXPECT_EQ(Requests("session"), 2u);

    // The fallback lasts an hour, then the service is asked again.
    Server().Switches(R"({"switches":[{"on":"session","status":405}]})");
    // The second session began at the present now_, so a full life must pass before the client
    // asks again and meets the 405. That is the third request; the fourth comes only once
    // kLocalFallback has run out.
    now_ += WorkspaceClient::kTokenLife;
    EXPECT_FALSE(client->Session({}));
    now_ += WorkspaceClient::kLocalFallback - 1;
    EXPECT_FALSE(client->Session({}));
    EXPECT_EQ(Requests("session"), 3u);
    now_ += 1;
    EXPECT_TRUE(client->Session({}));
    EXPECT_EQ(Requests("session"), 4u);
}

// The clock stands still throughout, so only the change of identity can end the fallback. The
// three requests are the refused one of a, the one of b, and a second one of a, which succeeds
// because its switch is used up.
TEST_F(WorkspaceClientTest, ANewDeviceDropsTheSessionAndTheFallbackFirst) {
    auto client = NewClient();
    Server().Switches(R"({"switches":[{"on":"session","status":405}]})");
    EXPECT_FALSE(client->Session({}));
    identity_.Value = testing::IdentityFrom(Server().IdentityFile('b'));
    EXPECT_TRUE(client->Session({}));
    EXPECT_EQ(client->StationName(), "Компьютер B");
    // Back to a: its session is gone with the change too.
    identity_.Value = testing::IdentityFrom(Server().IdentityFile('a'));
    EXPECT_TRUE(client->Session({}));
    EXPECT_EQ(Requests("session"), 3u);
}

TEST_F(WorkspaceClientTest, AnExpiredSessionIsRenewedOnceAndTheRequestSentAgain) {
    auto client = NewClient();
    ASSERT_TRUE(client->Session({}));
    // Drops the opening session from the log, so that the list below holds just the refused
    // request, the renewal and the repeat.
    Server().ClearLog();
    Server().Switches(R"({"switches":[{"on":"changes","status":401,"json":{"error":{"code":"AUTH_EXPIRED"}}}]})");
    const JsonValue answer = client->Changes("pool", -1, {});
    EXPECT_TRUE(answer.Find("products")->IsArray());
    std::vector<std::string> kinds;
    for (const std::string& line : Server().Log()) {
        kinds.push_back(ValueRules::S(JsonReader::Parse(line), "kind"));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"changes", "session", "changes"}));

    // Two refusals outlast the single renewal, so the second 401 reaches the caller: with its code
    // if the body has one, otherwise as UNAVAILABLE.
    Server().Switches(R"({"switches":[{"on":"changes","times":2,"status":401,"json":{"error":{"code":"AUTH_EXPIRED"}}}]})");
    EXPECT_EQ(FailureOf([&] { client->Changes("pool", -1, {}); }), "AUTH_EXPIRED");
    Server().Switches(R"({"switches":[{"on":"changes","times":2,"status":401}]})");
    EXPECT_EQ(FailureOf([&] { client->Changes("pool", -1, {}); }), "UNAVAILABLE");
}

TEST_F(WorkspaceClientTest, RequestsAndTheirAnswers) {
    auto client = NewClient();
    client->Changes("pool", -1, {});
    client->Changes("pool x/ы", 42, {});
    std::vector<std::string> queries;
    for (const std::string& line : Server().Log()) {
        const JsonValue entry = JsonReader::Parse(line);
        // The log also holds session requests, which have no place in this comparison.
        if (ValueRules::S(entry, "kind") == "changes") {
            queries.push_back(ValueRules::S(entry, "query"));
        }
    }
    // The stream name is percent-encoded byte by byte in UTF-8: the blank gives %20, the slash
    // %2F, and the Cyrillic letter its two bytes %D1%8B. A starting point of -1 is sent as it is.
    EXPECT_EQ(queries, (std::vector<std::string>{"stream=pool&since=-1",
                                                 "stream=pool%20x%2F%D1%8B&since=42"}));
    const struct {
        const char* Name;
        const char* Switch;
        const char* Code;
    } cases[] = {
        {"a 200 body that is not JSON", R"({"on":"changes","status":200,"text":"not json"})", "UNAVAILABLE"},
        {"a 200 body that is an array", R"({"on":"changes","status":200,"text":"[1,2]"})", "UNAVAILABLE"},
        {"the service's code", R"({"on":"changes","status":503,"json":{"error":{"code":"BUSY"}}})", "BUSY"},
        {"an answer over 2 MiB", R"({"on":"changes","size":2097153})", "UNAVAILABLE"},
        {"no answer", R"({"on":"changes","drop":true})", "UNAVAILABLE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Server().Switches(std::string(R"({"switches":[)") + c.Switch + "]}");
        EXPECT_EQ(FailureOf([&] { client->Changes("pool", -1, {}); }), c.Code);
    }
}

TEST_F(WorkspaceClientTest, WithoutAnIdentityOrAServiceNothingIsAsked) {
    {
        identity_.Value.reset();
        auto client = NewClient();
        EXPECT_EQ(FailureOf([&] { client->Session({}); }), "AUTH_REQUIRED");
    }
    {
        identity_.Value = testing::IdentityFrom(Server().IdentityFile('a'));
        // The missing field raises an exception other than WorkspaceFailure, hence the "!" in the
        // expected text.
        identity_.Value->Object.Remove("deviceId");
        auto client = NewClient();
        EXPECT_EQ(FailureOf([&] { client->Session({}); }), "!MISSING_STRING: deviceId");
    }
    // Not configured: no identity, store or network work at all.
    const auto before = Written();
    // The absent service alone turns this client off. identity_ still lacks its deviceId here, so
    // building a session request from it would fail visibly.
    WorkspaceClient off(Store(), {std::nullopt, &identity_, {}});
    EXPECT_FALSE(off.Session({}));
    EXPECT_EQ(FailureOf([&] { off.Changes("pool", -1, {}); }), "FEATURE_OFF");
    EXPECT_EQ(Written(), before);
    // The log has not been cleared since the case began, so this covers the two failed sessions
    // above as well.
    EXPECT_TRUE(Server().Log().empty());
}

TEST_F(WorkspaceClientTest, TheCallersCancellationEndsAWaitForASilentService) {
    auto client = NewClient();
    ASSERT_TRUE(client->Session({}));
    // Two uses, one for the cancelled call and one for the timed-out call. The 12 s delay is
    // longer than the client's 10 s time-out, so the service never ends the wait first.
    Server().Switches(R"({"switches":[{"on":"changes","times":2,"delay":12,"drop":true}]})");
    std::stop_source stop;
    std::thread cancel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    // EXPECT_THROW and not ASSERT_THROW: a failed assertion would return before the join, and
    // destroying a joinable std::thread terminates the program.
    EXPECT_THROW(client->Changes("pool", -1, stop.get_token()), OperationCancelled);
    cancel.join();
    // Below the 10 s time-out, so a pass means the stop request ended the wait; it comes after
    // about 0.3 s.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
    // Without a cancellation the 10 s time-out ends it as the service being unavailable.
    const auto again = std::chrono::steady_clock::now();
    EXPECT_EQ(FailureOf([&] { client->Changes("pool", -1, {}); }), "UNAVAILABLE");
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::seconds(9));
    WaitForTheSilence(2);
}

TEST_F(WorkspaceClientTest, NeitherTheTokenNorTheDeviceIdLieInTheDataRoot) {
    // The identity installed as the program keeps it.
    WorkspaceIdentity::Install(Server().IdentityFile('a'));
    // No identity source is handed over, so the session depends on the identity installed just
    // above.
    WorkspaceClient client(Store(), {Service(), nullptr, {}});
    ASSERT_TRUE(client.Session({}));
    client.Changes("pool", -1, {});
    const JsonValue session = JsonReader::Parse(Server().Log().at(0));
    const std::string token = ValueRules::S(session, "token");
    const std::string device = ValueRules::S(identity_.Value->Object, "deviceId");
    // An empty token would be "found" at position 0 of every file and hide the real cause.
    ASSERT_FALSE(token.empty());
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Root())) {
        if (!entry.is_regular_file()) {
            continue;
        }
        ++files;
        // The search is over raw bytes, so it finds the two values only where they lie in plain
        // form.
        const std::string bytes = ReadText(entry.path());
        EXPECT_EQ(bytes.find(token), std::string::npos) << entry.path();
        EXPECT_EQ(bytes.find(device), std::string::npos) << entry.path();
    }
    // Without a lower bound an empty folder would pass the loop unchecked.
    EXPECT_GE(files, 2u);  // the store and the sealed identity at least
}

}  // namespace
}  // namespace daduz
