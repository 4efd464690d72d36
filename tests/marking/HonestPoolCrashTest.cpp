// A second process doing pool work (jobs, passes, uploads, drains) killed with SIGKILL at
// random moments, 50 times: after each kill the next pass finishes what was cut short, and
// across the store and the service's pool every code loaded is in exactly one place.
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "marking/PoolTestSupport.h"

namespace daduz {
namespace {

class HonestPoolCrashTest : public testing::PoolTest {
  protected:
    // Every code ever loaded (the loaded files keep their keys), as D(key) -> key.
    std::map<std::string, std::string> Loaded(const std::string& salt) const {
        std::map<std::string, std::string> all;
        for (const HonestFile& file : Store().AllFiles()) {
            for (const auto& [gtin, keys] : file.Keys) {
                for (const std::string& key : keys) all.emplace(HonestCodeStore::PoolDigest(salt, key), key);
            }
        }
        return all;
    }

    // Each code is either free in the pool and nowhere here, or held here (taken for a job,
    // reserved, printed) and not free in the pool; what printed here is printed there.
    // Print runs cut short leave codes reserved, as a killed print does.
    void CheckEveryCodeOnce(const std::string& round) {
        SCOPED_TRACE(round);
        std::map<std::string, JsonValue> pool;
        JsonValue codes = JsonReader::Parse(Server().Test("/test/codes"));
        for (JsonValue& code : codes.Items()) {
            const std::string k = ValueRules::S(code, "k");
            pool.emplace(k, std::move(code));
        }
        const std::string salt = Salt();
        std::map<std::string, const HonestCodeEntry*> here;
        const auto data = Store().Read(false);
        for (const auto& product : data->Products) {
            for (const auto& e : product.Entries()) {
                if (!e.Removed) here.emplace(HonestCodeStore::PoolDigest(salt, e.Key), &e);
            }
        }
        const auto loaded = Loaded(salt);
        size_t free = 0, held = 0, printed = 0;
        for (const auto& [k, key] : loaded) {
            const auto there = pool.find(k);
            const auto local = here.find(k);
            const std::string state = there == pool.end() ? "" : ValueRules::S(there->second, "state");
            if (state == "free") {
                EXPECT_TRUE(local == here.end()) << key << " is free in the pool and held here";
                ++free;
            } else if (state == "printed" || state == "used") {
                // Announced as used: printed here, or still reserved by a print cut short.
                EXPECT_TRUE(local == here.end() || local->second->State != HonestCodeState::Free)
                    << key << " used there, free here";
                ++printed;
            } else {
                ASSERT_TRUE(local != here.end()) << key << " (" << state << ") is lost";
                EXPECT_NE(local->second->State, HonestCodeState::Printed)
                    << key << " printed here, not reported";
                ++held;
            }
        }
        EXPECT_EQ(free + held + printed, loaded.size());
        const JsonValue counts = PoolCounts();
        EXPECT_EQ(*counts.Find("free"), JsonValue::Integer(static_cast<int64_t>(free)));
        EXPECT_EQ(*counts.Find("codes"), JsonValue::Integer(static_cast<int64_t>(loaded.size())))
            << "the pool knows every code";
        EXPECT_EQ(Listed("unsent"), 0u);
    }
};

TEST_F(HonestPoolCrashTest, FiftyKillsAtRandomMomentsLoseAndDoubleNothing) {
    Load(1, 300);
    Pool().Synchronize(false, {});
    const char* const kinds[] = {"prepare", "sync", "upload", "drain"};
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> moment(20, 600);
    std::map<std::string, int> lines;
    for (int round = 0; round < 50; ++round) {
        const std::string kind = kinds[round % 4];
        std::vector<std::string> args = {kind, Service().Api, Service().Trust,
                                         Server().IdentityFile('a')};
        if (kind == "upload") {
            args.push_back(std::to_string(100'000 + round * 10'000));
        }
        testing::Child worker(args);
        ASSERT_EQ(worker.ReadLine(), "ready");
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        worker.Kill9();
        worker.Wait();
        for (const std::string& line : worker.ReadCompleteLines()) ++lines[line];
        HonestCodeStore::InvalidateSnapshot();
        // The next pass finishes the job, and reports what is left; a second pass shows
        // that nothing is left over for a third.
        Pool().Synchronize(true, {});
        Pool().Synchronize(true, {});
        CheckEveryCodeOnce(kind + " round " + std::to_string(round));
        if (HasFatalFailure()) {
            return;
        }
    }
    // The kills fell inside real work, not only before it.
    EXPECT_GT(lines["prepared"] + lines["synchronized"] + lines["uploaded"] + lines["drained"], 20);
}

}  // namespace
}  // namespace daduz
