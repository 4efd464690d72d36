#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "codes/HonestExportReservation.h"
#include "codes/HonestFile.h"
#include "codes/ReprintJob.h"
#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"

namespace daduz {

enum class HonestCodeState : uint8_t { Free, Reserved, Printed };
enum class HonestPoolMark : uint8_t { None, Taken, Out, Returning };

// Texts that repeat across many codes (owners, jobs, computer names) kept once; 0 is the
// empty text.
class HonestTexts {
  public:
    HonestTexts();
    HonestTexts(const HonestTexts&) = delete;
    HonestTexts& operator=(const HonestTexts&) = delete;
    HonestTexts(HonestTexts&&) = default;
    HonestTexts& operator=(HonestTexts&&) = default;

    uint32_t Intern(std::string_view text);
    // The id of a text already kept, else none.
    std::optional<uint32_t> Find(std::string_view text) const;
    const std::string& Text(uint32_t id) const { return *texts_[id]; }

  private:
    std::vector<std::unique_ptr<std::string>> texts_;
    std::unordered_map<std::string_view, uint32_t> ids_;
};

// One marking code in the store. Repeated texts are ids into the data's HonestTexts.
struct HonestCodeEntry {
    std::string Code;  // empty once the text has expired
    std::string Key;   // GTIN + "/" + serial
    std::optional<DateTimeOffset> PrintedAt;
    uint32_t Job = 0;
    uint32_t ExportId = 0;
    uint32_t Owner = 0;
    uint32_t PrintedJob = 0;
    uint32_t Computer = 0;
    uint32_t PoolJob = 0;
    HonestCodeState State = HonestCodeState::Free;
    HonestPoolMark Pool = HonestPoolMark::None;
    bool Test = false;
    bool Conflict = false;
    bool Remark = false;
    bool Removed = false;  // dropped, until the product compacts
};

// A product and its codes: insertion order kept, found by key in constant time.
class HonestCodeProduct {
  public:
    static constexpr std::string_view kDefaultName = "Название не указано";

    std::string Gtin;
    std::string Name{kDefaultName};

    HonestCodeProduct() = default;
    HonestCodeProduct(const HonestCodeProduct&) = delete;
    HonestCodeProduct& operator=(const HonestCodeProduct&) = delete;
    HonestCodeProduct(HonestCodeProduct&&) = default;
    HonestCodeProduct& operator=(HonestCodeProduct&&) = default;

    HonestCodeEntry* Find(std::string_view key);
    const HonestCodeEntry* Find(std::string_view key) const;
    // False when the key is taken.
    bool Add(HonestCodeEntry entry);
    // Removes the entries `remove` answers true for and those already marked Removed;
    // returns how many.
    template <class F>
    size_t RemoveIf(F&& remove) {
        size_t count = 0;
        for (HonestCodeEntry& e : entries_) {
            if (e.Removed || remove(e)) {
                e.Removed = true;
                ++count;
            }
        }
        if (count > 0) {
            Compact();
        }
        return count;
    }
    size_t Size() const { return entries_.size(); }
    std::vector<HonestCodeEntry>& Entries() { return entries_; }
    const std::vector<HonestCodeEntry>& Entries() const { return entries_; }
    void Reserve(size_t entries, size_t keys);

  private:
    void Compact();
    std::vector<HonestCodeEntry> entries_;
    // Views of the entries' own keys: a key is at least 16 characters, so its text lives on
    // the heap and keeps its address when the vector moves the entry.
    std::unordered_map<std::string_view, uint32_t> index_;
};

struct HonestJournalLine {
    DateTimeOffset At;
    std::string Text;
    bool operator==(const HonestJournalLine&) const = default;
};

// The content of one store file.
struct HonestCodeData {
    std::string Organisation;
    std::optional<JsonValue> Pool;  // kept as read, written back whole
    std::vector<HonestFile> Files;
    std::set<std::string, std::less<>> RemovedLegacyFiles;
    std::vector<HonestCodeProduct> Products;
    std::vector<HonestJournalLine> Journal;
    std::vector<ReprintJob> Reprint;
    std::vector<ReprintJob> PendingPrints;
    std::vector<std::pair<std::string, HonestExportReservation>> Exports;  // insertion order
    DateTimeOffset NextExpiry = MaxTime();
    HonestTexts Texts;

    HonestCodeData() = default;
    HonestCodeData(const HonestCodeData&) = delete;
    HonestCodeData& operator=(const HonestCodeData&) = delete;
    HonestCodeData(HonestCodeData&&) = default;
    HonestCodeData& operator=(HonestCodeData&&) = default;

    // A pool section with a salt whose "active" is missing, null or true.
    bool Pooled() const;
    HonestCodeProduct* FindProduct(std::string_view gtin);
    const HonestCodeProduct* FindProduct(std::string_view gtin) const;
    HonestCodeProduct& ProductFor(std::string_view gtin);
    size_t EntryCount() const;
    const HonestExportReservation* FindExport(std::string_view id) const;
    // The print under way that holds this job id, if any.
    const ReprintJob* FindPending(std::string_view id) const;
    bool RemoveExport(std::string_view id);
    const std::string& Text(uint32_t id) const { return Texts.Text(id); }

    // State free, neither test nor conflicting, and the pool mark "taken" in pool mode,
    // empty otherwise. The owner is the queries' own test.
    bool Available(const HonestCodeEntry& entry) const;

    static DateTimeOffset MaxTime();
    // A moment given in 100-ns units since 0001-01-01 UTC, in UTC.
    static DateTimeOffset FromUtcTicks(int64_t ticks);
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    // How long a printed code keeps its text.
    static constexpr int64_t kRetentionTicks = 7LL * 86'400 * kTicksPerSecond;
};

}  // namespace daduz
