#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "codes/HonestFile.h"
#include "core/json/Json.h"
#include "marking/OneHolderLock.h"
#include "marking/WorkspaceClient.h"

namespace daduz {

// The workspace's shared pool of marking codes, as this computer (a station of the
// workspace) draws on it: the store's free codes are given to the pool, print jobs take
// theirs from it, and what was printed or left unused is reported back, so that no code is
// handed out twice across the computers. Codes travel as salted digests D(x)
// (HonestCodeStore::PoolDigest with the workspace's salt) except where one changes hands.
//
// Progress is written to the store after every accepted batch, so a failure or a crash in
// the middle loses nothing: the next pass sends what is left. The calls block; they run on
// workers. The pool lock is taken before the client's and the store's.
class HonestPool final : public HonestPoolService {
  public:
    using Failure = WorkspaceFailure;
    using Item = HonestPoolService::Item;
    using JobResult = HonestPoolService::JobResult;

    // One code of the workspace's printed history.
    struct PrintedCode {
        std::string Key;  // D(stored key)
        std::string Gtin;
        std::string Job;  // empty when unknown
        std::chrono::sys_time<std::chrono::milliseconds> At;
        std::string Computer;  // the station's computer, as the service names it
        std::string Owner;     // the local organisation
        bool OwnStation = false;
        std::string Serial;  // empty when unknown
        bool operator==(const PrintedCode&) const = default;
        std::string Text() const;
    };
    struct Opened {
        bool Ok = false;
        std::string Station;
        std::string Salt;
    };

    static constexpr size_t kAdoptChunk = 2'000;
    static constexpr size_t kReportChunk = 1'000;
    static constexpr size_t kCodeChunk = 150;
    static constexpr size_t kHistoryPage = 2'000;
    static constexpr std::chrono::minutes kReturnAge{10};
    static constexpr std::chrono::seconds kSignOutLimit{5};

    explicit HonestPool(HonestCodeStore store);
    HonestPool(HonestCodeStore store, std::shared_ptr<WorkspaceClient> client);

    // The pool of this profile's store, one per store path.
    static std::shared_ptr<HonestPool> Default();
    // Whether the default store works with the pool.
    static bool Active();
    // Starts one background pass (store retention, then Synchronize) on the worker pool
    // unless one is running; returns at once. Failures of the service, the store and the
    // data are dropped: the next pass tries again.
    static void Tick(bool withChanges);
    static bool Ticking();
    // Makes the default pool the numbering's pool service (the program, once the maker's
    // server is configured).
    static void UseAsNumberingPool();
    static void ResetDefaultForTesting();

    // One operation of the stream "pool": the payload with "type" = "pool." + kind and a new
    // "id"; its result object.
    JsonValue Op(std::string_view kind, JsonValue payload, std::stop_token cancellation);
    // With a session: the store bound to the workspace and, the first time, the codes it
    // already used announced and its free codes given to the pool. The caller holds the lock.
    Opened Open(std::stop_token cancellation);
    void Upload(const std::string& station, const std::string& salt, std::stop_token cancellation);
    // One pass: printed and unused codes reported, interrupted jobs finished, free codes
    // given; with changes, the pool's counts kept for the product list.
    void Synchronize(bool withChanges, std::stop_token cancellation);
    void FlushPrinted(const std::string& station, const std::string& salt,
                      std::stop_token cancellation);
    void FlushReturns(const std::string& station, const std::string& salt,
                      std::stop_token cancellation);
    // Every code of the pool comes home as a local free code, and the store leaves the pool.
    // A drain cut short is finished by the next pass.
    void Drain(std::stop_token cancellation);
    // What this device printed and what it holds unused goes back before it leaves the
    // workspace; returns within 5 s whatever the service does.
    static void BeforeSignOut();

    // A print job's codes: so many of each product, and the fixed codes, taken from the pool
    // and stored as free codes of the store marked for the job. The job is written to the
    // store before the first request, so a crash leaves it for the next pass to finish.
    JobResult Prepare(const std::vector<Item>& items, const std::vector<std::string>& literals,
                      std::stop_token cancellation, const std::string& localJob) override;
    JobResult Recover(const std::string& station, const std::string& salt, const JsonValue& job,
                      std::stop_token cancellation);
    void Forget(const std::string& station, const std::string& job);
    // Fixed codes of a label the store cannot supply are asked of the pool.
    static void CoverLiterals(const std::vector<std::string>& literals,
                              std::stop_token cancellation);
    // The workspace's printed codes of this organisation, each key once.
    std::vector<PrintedCode> Printed(std::stop_token cancellation);
    // False: the service wants the user's confirmation first; nothing was removed.
    bool RemoveFile(const HonestFile& file, bool confirmed, std::stop_token cancellation);

    const HonestCodeStore& Store() const { return store_; }
    WorkspaceClient& Client() { return *client_; }

    template <class T, class F>
    static JsonValue ArrayOf(const T& items, F map) {
        JsonValue array = JsonValue::MakeArray();
        for (const auto& item : items) {
            array.Push(map(item));
        }
        return array;
    }

  private:
    // What the store holds that a pass may have to hand back or give: a free code taken for
    // a job, a free code to give to the pool.
    struct Held {
        bool Taken = false;
        bool Out = false;
    };
    Held Scan() const;
    static bool BoundTo(const JsonValue& snapshot, const JsonValue& workspace);
    void Changes(const std::string& station, const std::optional<JsonValue>& snapshot,
                 std::stop_token cancellation);
    // Room left in the store for codes brought home.
    size_t Room() const;
    // The drain's steps with the lock held; `job` is the one an interrupted drain kept.
    void DrainLocked(const std::string& station, const std::string& salt, std::string job,
                     std::stop_token cancellation);

    HonestCodeStore store_;
    std::shared_ptr<WorkspaceClient> client_;
    OneHolderLock lock_;
};

}  // namespace daduz
