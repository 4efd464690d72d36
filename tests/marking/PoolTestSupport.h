#pragma once
// The pool tests' common ground: a data root of the test's own with a selected organisation,
// the stand-in workspace service (one per test program, emptied before each test) and a
// client and pool over this store that speak to it as device "a".
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/net/WorkspaceServer.h"
#include "codes/CodeStoreFixture.h"
#include "codes/HonestFiles.h"
#include "core/base/FileBytes.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "marking/HonestPool.h"

namespace daduz::testing {

inline const std::string G = "04600000000008";
inline const std::string G2 = "04601234567893";

inline std::string Code(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "P%012d", n);
    return "01" + gtin + "21" + serial + "\x1D" + "93" + "dGVz";
}
inline std::string KeyOf(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "P%012d", n);
    return gtin + "/" + serial;
}

// An identity source that gives what the test put in.
class FixedIdentity final : public WorkspaceIdentity {
  public:
    std::optional<Identity> Get() override { return Value; }
    std::optional<Identity> Value;
};

inline WorkspaceIdentity::Identity IdentityFrom(const std::string& file) {
    return WorkspaceIdentity::Parse(FileBytes::ReadAll(file, 65'536));
}

class PoolTest : public CodeStoreTest {
  protected:
    static void SetUpTestSuite() { server_ = new test::WorkspaceServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        CodeStoreTest::SetUp();
        server_->NoSwitches();
        server_->Reset();
        server_->ClearLog();
        identity_.Value = IdentityFrom(server_->IdentityFile('a'));
    }

    static test::WorkspaceServer& Server() { return *server_; }
    static WorkspaceService Service() { return {server_->Api(), server_->CaPem()}; }

    std::shared_ptr<WorkspaceClient> NewClient() {
        return std::make_shared<WorkspaceClient>(
            Store(), WorkspaceClient::Options{Service(), &identity_, [this] { return now_; }});
    }
    // The pool of this store over a client of its own.
    HonestPool& Pool() {
        if (!pool_) {
            pool_ = std::make_unique<HonestPool>(Store(), NewClient());
        }
        return *pool_;
    }

    // Codes from..to of `gtin` imported from a loaded file of the organisation.
    HonestFile Load(int from, int to, bool test = false, const std::string& gtin = G,
                    bool remark = false) {
        std::vector<std::string> lines;
        for (int i = from; i <= to; ++i) {
            lines.push_back(Code(i, gtin));
        }
        // A file of its own: the store takes files of one source as one.
        const std::string name = "codes-" + std::to_string(from) + ".txt";
        HonestFile file = HonestFiles::Source(name, kInn, "/tmp/" + name);
        file.Remark = remark;
        file.Test = test;
        Store().Import(name, lines, file, {}, {}, nullptr, test);
        for (const HonestFile& stored : Store().AllFiles()) {
            if (stored.Source == file.Source) {
                return stored;
            }
        }
        return file;
    }

    // A log entry's "kind" ("session", "ops", "changes"); "" for the service's own events.
    static std::string KindOf(const JsonValue& entry) {
        const JsonValue* kind = entry.Find("kind");
        return kind != nullptr && kind->IsString() ? kind->AsString() : std::string();
    }
    // The log's entries of operations, in order, each {"type", "op", "status", …}; `type`
    // narrows them to one kind ("pool.add").
    std::vector<JsonValue> Ops(const std::string& type = {}) const {
        std::vector<JsonValue> ops;
        for (const std::string& line : server_->Log()) {
            JsonValue entry = JsonReader::Parse(line);
            if (KindOf(entry) == "ops" &&
                (type.empty() || (entry.Find("type") != nullptr &&
                                  entry.Find("type")->IsString() &&
                                  entry.Find("type")->AsString() == type))) {
                ops.push_back(std::move(entry));
            }
        }
        return ops;
    }
    // The payload of the `i`th operation of a kind ("pool.take").
    JsonValue OpOf(const std::string& type, size_t i = 0) const {
        const std::vector<JsonValue> ops = Ops(type);
        return i < ops.size() ? *ops[i].Find("op") : JsonValue();
    }
    // How many requests of a kind ("session", "ops", "changes") the service saw.
    size_t Requests(const std::string& kind) const {
        size_t n = 0;
        for (const std::string& line : server_->Log()) {
            n += KindOf(JsonReader::Parse(line)) == kind ? 1 : 0;
        }
        return n;
    }
    // The kinds of the operations in order ("add", "adopt", …).
    std::vector<std::string> OpKinds() const {
        std::vector<std::string> kinds;
        for (const JsonValue& op : Ops()) {
            kinds.push_back(ValueRules::S(op, "type").substr(5));
        }
        return kinds;
    }
    // Until the service has given up `n` requests a switch held silent, so that none of
    // them lands in a later case's log.
    static void WaitForTheSilence(size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            size_t switched = 0;
            for (const std::string& line : server_->Log()) {
                switched += line.find(R"("event": "released")") != std::string::npos;
            }
            if (switched >= n) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the silent requests did not end";
    }
    // The stand-in's counts: {"free", "issued", "printed", "codes", "seq"}.
    static JsonValue PoolCounts() { return JsonReader::Parse(server_->Test("/test/pool")); }
    static int64_t Count(const char* what) {
        return PoolCounts().Find(what)->ToInt64().value_or(-1);
    }

    // SHA-256 and modification time of the store file: unchanged means unwritten.
    std::pair<std::string, int64_t> Written() const {
        struct stat st {};
        if (::stat(Store().Path().c_str(), &st) != 0) {
            return {"-", 0};
        }
        return {StoreHash(), static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    std::string Station() const { return ValueRules::S(*Store().PoolSnapshot(), "station"); }
    std::string Salt() const { return ValueRules::S(*Store().PoolSnapshot(), "salt"); }
    std::string D(const std::string& text) const { return HonestCodeStore::PoolDigest(Salt(), text); }
    size_t Listed(const char* list) const {
        const auto pool = Store().PoolSnapshot();
        const JsonValue* items = pool ? pool->Find(list) : nullptr;
        return items != nullptr && items->IsArray() ? items->Size() : 0;
    }
    // Free codes of the store taken from the pool for this station's jobs.
    size_t Taken() const {
        size_t n = 0;
        const auto data = Store().Read(false);
        for (const auto& p : data->Products) {
            for (const auto& e : p.Entries()) {
                n += !e.Removed && e.State == HonestCodeState::Free && e.Pool == HonestPoolMark::Taken;
            }
        }
        return n;
    }

    FixedIdentity identity_;
    int64_t now_ = 1'000'000'000;

  private:
    static inline test::WorkspaceServer* server_ = nullptr;
    std::unique_ptr<HonestPool> pool_;
};

// The failure's code of `action`, "" when it did not fail with WorkspaceFailure; other
// failures give their text after "!".
template <class F>
std::string FailureOf(F&& action) {
    try {
        action();
    } catch (const WorkspaceFailure& failure) {
        return failure.Code();
    } catch (const std::exception& other) {
        return std::string("!") + other.what();
    }
    return "";
}

}  // namespace daduz::testing
