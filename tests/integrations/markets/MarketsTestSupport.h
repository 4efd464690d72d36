#pragma once
// The marketplace connectors against the stand-in of the three services: one stand-in per
// test program, a private data root per case, the services' shipped host names reached
// through connect-to entries, and a clock that moves on each pause instead of sleeping.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/net/MarketServer.h"
#include "core/base/Task.h"
#include "core/json/JsonReader.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "integrations/markets/MarketClock.h"

namespace daduz::testing {

// Now is set by the test; each pause is counted and moves now on by its length.
class ManualMarketClock final : public MarketClock {
  public:
    explicit ManualMarketClock(Time now = Time(std::chrono::seconds(1'767'225'600)))  // 2026-01-01Z
        : now_(now) {}
    Time Now() override { return now_; }
    void Pause(std::chrono::milliseconds span, std::stop_token cancel) override {
        if (cancel.stop_requested()) {
            throw OperationCancelled();
        }
        pauses.push_back(span);
        now_ += span;
        if (onPause) {
            onPause();
        }
        if (cancel.stop_requested()) {
            throw OperationCancelled();
        }
    }
    void Set(Time now) { now_ = now; }

    std::vector<std::chrono::milliseconds> pauses;
    std::function<void()> onPause;  // runs during each pause

  private:
    Time now_;
};

class MarketTest : public IntegrationsHome {
  public:
    static void SetUpTestSuite() { server_ = std::make_unique<test::MarketServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    static const test::MarketServer& Server() { return *server_; }
    static std::string ShippedHosts() {
        return DADUZ_TEST_DATA "/../../resources/integration-hosts.json";
    }

    // Runs a connector's task to its end on this thread.
    template <class T>
    static T Await(Task<T> task) {
        WorkQueue queue;
        return RunToEnd(queue, std::move(task));
    }
    // The message of the IntegrationProblem `call` ends with; "ok" when it ends well.
    static std::string Problem(const std::function<void()>& call) {
        try {
            call();
            return "ok";
        } catch (const IntegrationProblem& e) {
            return e.what();
        }
    }

    // A listing that cannot be had whole (its pages point back at one read before, never
    // end, or say so in a field of the wrong kind): `path` of `service` answers the
    // `answers` in turn, the last one from then on; `call` is refused with `text` after
    // `requests` requests.
    struct StuckPage {
        std::string path;
        std::vector<std::string> answers;
        std::function<void()> call;
        std::string text;
        size_t requests;
    };
    // `count` pages, the n-th (from 1) as `page` makes it.
    static std::vector<std::string> Pages(int count, const std::function<std::string(int)>& page) {
        std::vector<std::string> out;
        for (int n = 1; n <= count; ++n)
            out.push_back(page(n));
        return out;
    }
    // The control under which `path` of `service` answers the `answers` in turn, the last
    // one from then on.
    static std::string PagedRoutes(const std::string& service, const std::string& path,
                                   const std::vector<std::string>& answers) {
        std::string routes;
        for (size_t i = 0; i < answers.size(); ++i)
            routes += std::string(i ? "," : "") + R"({"service":")" + service + R"(","path":")" + path + "\"," +
                      (i + 1 < answers.size() ? R"("times":1,)" : "") + R"("json":)" + answers[i] + "}";
        return R"({"routes":[)" + routes + "]}";
    }
    static void ExpectStuckPageRefused(const std::string& service, const StuckPage& c) {
        Server().Control(PagedRoutes(service, c.path, c.answers));
        Server().ClearLog();
        EXPECT_EQ(Problem(c.call), c.text) << c.path;
        EXPECT_EQ(Requests(c.path).size(), c.requests) << c.path;
    }

    // The requests logged since the case began, parsed; those to `path` when given.
    static std::vector<JsonValue> Requests(const std::string& path = {}) {
        std::vector<JsonValue> out;
        for (const std::string& line : Server().Log()) {
            JsonValue entry = JsonReader::Parse(line);
            if (path.empty() || IntegrationHttp::Text(entry.Find("path")) == path) {
                out.push_back(std::move(entry));
            }
        }
        return out;
    }
    // The requests logged since the case began, once there are `count` of them or 20 s have
    // passed: a refused handshake is logged only when the stand-in has read the client's
    // alert, which may be after the client has gone on.
    static std::vector<JsonValue> RequestsOnceThere(size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<JsonValue> out = Requests();
        while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            out = Requests();
        }
        return out;
    }
    // The raw body texts of the requests to `path`.
    static std::vector<std::string> Bodies(const std::string& path) {
        std::vector<std::string> out;
        for (const JsonValue& entry : Requests(path)) {
            out.push_back(IntegrationHttp::Text(entry.Find("body")));
        }
        return out;
    }
    // A product's characteristics as "name=value;" in name order.
    static std::string Properties(const IntegrationProduct& product) {
        std::string out;
        for (const auto& [name, value] : product.All()) {
            out += name + "=" + value + ";";
        }
        return out;
    }
    // The folders a label spool left in runtime/temp.
    static std::vector<std::string> SpoolFolders() {
        std::vector<std::string> out;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator(Paths::At("runtime/temp"), ignored)) {
            if (entry.path().filename().string().rfind("labels-", 0) == 0) {
                out.push_back(entry.path().string());
            }
        }
        return out;
    }

  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        IntegrationHosts::Use(IntegrationHosts::Read(ShippedHosts()));
        IntegrationNetwork network;
        network.caFile = Server().CaPem();
        network.connectTo = Server().ConnectTo();
        IntegrationHttp::UseNetwork(network);
        Server().Control("{}");
        Server().ClearLog();
    }
    void TearDown() override {
        IntegrationHttp::UseNetwork({});
        IntegrationHosts::Use(std::nullopt);
        IntegrationsHome::TearDown();
    }

    ManualMarketClock clock_;

  private:
    static inline std::unique_ptr<test::MarketServer> server_;
};

}  // namespace daduz::testing
