#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The next number of every counter variable, shared by all running copies of the program
// through one small JSON file, plus the bookkeeping of file exports that are still being
// written: which export reserved which numbers, and where its staging file is, so that an
// interrupted export either keeps its numbers (published) or gives them back.
//
// Every operation that reads the file holds the process-wide counter monitor and then the
// lock file (path + ".lock"); both are re-entrant for the holder.
class FieldCounterStore {
  public:
    struct Range {
        std::string Job;
        std::optional<int64_t> Previous;
        bool operator==(const Range&) const = default;
    };
    struct Entry {
        int64_t Next = 0;
        std::vector<Range> Pending;  // oldest first
        bool operator==(const Entry&) const = default;
    };
    struct Output {
        std::string File;
        std::string Stage;
        std::string Digest;  // upper-case hexadecimal SHA-256 of the exported bytes
        bool Returning = false;
        // What was at the target when the numbers were reserved (TargetIdentity); empty in
        // records of earlier versions. While the target is still that, the staging file was
        // never moved onto it.
        std::string Before;
        bool operator==(const Output&) const = default;
    };
    struct State {
        std::map<std::string, Entry> Counters;
        std::map<std::string, Output> Outputs;
        bool operator==(const State&) const = default;
    };
    struct Change {
        const JsonValue& Field;  // the counter variable
        int64_t Expected;
        int64_t New;
    };

    static constexpr int64_t kMaxNumber = 1'999'999'999'998;
    static constexpr size_t kMaxCounters = 10'000;
    static constexpr size_t kMaxFileBytes = 1'048'576;
    static constexpr size_t kMaxExportBytes = 67'108'864;

    static constexpr std::string_view kRelativePath = "runtime/profile/field-counters.json";

    // Reads nothing.
    explicit FieldCounterStore(std::filesystem::path path);
    // The program's store under the data root.
    static FieldCounterStore Default();
    const std::filesystem::path& Path() const noexcept { return path_; }
    std::filesystem::path LockPath() const;

    // Recovers unfinished outputs, then the next number of every stored counter.
    std::map<std::string, int64_t> Read() const;
    // The stored number of the variable's "id", else its "start" truncated toward zero.
    int64_t Next(const JsonValue& field) const;
    // As Next, but a store that cannot be read (I/O, access, damage, busy lock, coded error)
    // shows the start number.
    int64_t Shown(const JsonValue& field) const;
    // Shown for many labels: the store is read at the first call and its numbers kept, so
    // that a check over a run's labels takes the store's lock once, not once a label. Safe to
    // call from several threads.
    std::function<int64_t(const JsonValue& field)> ShownOnce() const;
    // Overwrites each given counter with its next number and no reservations.
    void Set(const std::vector<std::pair<std::string, int64_t>>& values) const;
    // `seen` when the variable's id is stored, else its start.
    int64_t Compared(const JsonValue& field, int64_t seen) const;
    // Compare-and-swap: false, writing nothing, when any counter is not at its expected
    // number. With a job each change appends a reservation; with an output, the export's
    // record is stored under the job. With `undo`, a write whose outcome is unknown is
    // rolled back when the file shows it; the write's error is raised in every case.
    bool Exchange(const std::vector<Change>& changes, bool undo,
                  const std::optional<std::string>& job, const std::optional<Output>& output) const;
    // Keeps (commit) or gives back the numbers of a job, and drops its output record.
    void SettleExport(const std::string& job, bool commit) const;
    // Recovery in which `job` is this caller's own export: its target is not consulted.
    void RecoverOwnOutput(const std::string& job) const;
    // Runs `action` under the monitor and the lock file, with `job` marked as being written
    // by this process so that recovery leaves its record alone.
    template <class Action>
    auto WithOutputLock(const std::string& job, Action&& action) const -> decltype(action()) {
        using Result = decltype(action());
        if constexpr (std::is_void_v<Result>) {
            RunWithOutputLock(job, [&] { action(); });
        } else {
            std::optional<Result> result;
            RunWithOutputLock(job, [&] { result.emplace(action()); });
            return std::move(*result);
        }
    }

    // "none" when nothing is at the path, else "<device>:<inode>" of what is there; empty
    // when it cannot be told.
    static std::string TargetIdentity(const std::string& path);

    // The job ids that reservations and output records carry: "print-" or "market-" and a
    // GUID as 32 hexadecimal digits.
    static bool IsJobId(std::string_view text);
    // A GUID in its 36-character hyphenated form.
    static bool IsCounterId(std::string_view text);

  private:
    void RunWithOutputLock(const std::string& job, const std::function<void()>& action) const;
    State ReadState() const;
    void Write(const State& state) const;
    void RecoverOutputs(State& state, const std::optional<std::string>& own) const;
    bool Unpublished(const Output& output, bool own) const;
    [[noreturn]] void Damaged() const;

    std::filesystem::path path_;
};

}  // namespace daduz
