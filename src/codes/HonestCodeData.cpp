/*
 * Holds the store's content in memory: repeated texts kept once, products with their codes, and
 * lookups of prints and exports. The hash indexes of HonestTexts and HonestCodeProduct are keyed
 * by views of strings held beside them, so those strings must keep their addresses. Entries name
 * texts by number, which has meaning only together with the HonestTexts that issued it.
 */
#include "codes/HonestCodeData.h"

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace daduz {

// The index holds views of the entries' keys: the vector must move them, never copy.
static_assert(std::is_nothrow_move_constructible_v<HonestCodeEntry>);

HonestTexts::HonestTexts() {
    // Slot 0 is the empty text, so an entry's id fields, which start at 0, read back as "".
    texts_.push_back(std::make_unique<std::string>());
    ids_.emplace(*texts_.front(), 0);
}

uint32_t HonestTexts::Intern(std::string_view text) {
    if (text.empty()) {
        return 0;
    }
    if (const auto it = ids_.find(text); it != ids_.end()) {
        return it->second;
    }
    // Each text is allocated on its own, so the view in ids_ stays valid when the vector grows.
    // The id is the position in that vector.
    texts_.push_back(std::make_unique<std::string>(text));
    const auto id = static_cast<uint32_t>(texts_.size() - 1);
    ids_.emplace(*texts_.back(), id);
    return id;
}

std::optional<uint32_t> HonestTexts::Find(std::string_view text) const {
    const auto it = ids_.find(text);
    return it == ids_.end() ? std::nullopt : std::optional<uint32_t>(it->second);
}

// The pointer lasts until entries are added or compacted.
HonestCodeEntry* HonestCodeProduct::Find(std::string_view key) {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

const HonestCodeEntry* HonestCodeProduct::Find(std::string_view key) const {
    const auto it = index_.find(key);
    return it == index_.end() ? nullptr : &entries_[it->second];
}

bool HonestCodeProduct::Add(HonestCodeEntry entry) {
    if (entry.Key.size() < 16) {
        // Store keys are GTIN + "/" + serial; shorter ones never pass reading or import.
        throw std::invalid_argument("store key shorter than 16 characters");
    }
    // The entry is stored before it is indexed because the index must view the stored key, not the
    // argument's. If the key is taken, try_emplace keeps no new view and the entry can be popped
    // again.
    entries_.push_back(std::move(entry));
    const auto [at, added] =
        index_.try_emplace(entries_.back().Key, static_cast<uint32_t>(entries_.size() - 1));
    if (!added) {
        entries_.pop_back();
    }
    return added;
}

void HonestCodeProduct::Reserve(size_t entries, size_t keys) {
    entries_.reserve(entries);
    index_.reserve(keys);
}

// Erasing shifts the later entries to new positions, so the whole index is rebuilt. Pointers
// obtained from Find before this no longer hold.
void HonestCodeProduct::Compact() {
    std::erase_if(entries_, [](const HonestCodeEntry& e) { return e.Removed; });
    index_.clear();
    index_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i) {
        index_.emplace(entries_[i].Key, static_cast<uint32_t>(i));
    }
}

bool HonestCodeData::Pooled() const {
    if (!Pool || !Pool->IsObject()) {
        return false;
    }
    const JsonValue* salt = Pool->Find("salt");
    const JsonValue* active = Pool->Find("active");
    return salt != nullptr && !salt->IsNull() &&
           (active == nullptr || active->IsNull() || (active->IsBool() && active->AsBool()));
}

HonestCodeProduct* HonestCodeData::FindProduct(std::string_view gtin) {
    for (HonestCodeProduct& p : Products) {
        if (p.Gtin == gtin) {
            return &p;
        }
    }
    return nullptr;
}

const HonestCodeProduct* HonestCodeData::FindProduct(std::string_view gtin) const {
    for (const HonestCodeProduct& p : Products) {
        if (p.Gtin == gtin) {
            return &p;
        }
    }
    return nullptr;
}

// A new product goes to the end of Products, which may move the others: pointers and references to
// products taken earlier must not be used after this call.
HonestCodeProduct& HonestCodeData::ProductFor(std::string_view gtin) {
    if (HonestCodeProduct* found = FindProduct(gtin)) {
        return *found;
    }
    HonestCodeProduct product;
    product.Gtin = std::string(gtin);
    Products.push_back(std::move(product));
    return Products.back();
}

// Entries marked Removed are counted until their product compacts.
size_t HonestCodeData::EntryCount() const {
    size_t count = 0;
    for (const HonestCodeProduct& p : Products) {
        count += p.Size();
    }
    return count;
}

const ReprintJob* HonestCodeData::FindPending(std::string_view id) const {
    const auto it = std::find_if(PendingPrints.begin(), PendingPrints.end(),
                                 [&](const ReprintJob& j) { return j.Id == id; });
    return it == PendingPrints.end() ? nullptr : &*it;
}

const HonestExportReservation* HonestCodeData::FindExport(std::string_view id) const {
    for (const auto& [key, record] : Exports) {
        if (key == id) {
            return &record;
        }
    }
    return nullptr;
}

bool HonestCodeData::RemoveExport(std::string_view id) {
    return std::erase_if(Exports, [&](const auto& e) { return e.first == id; }) > 0;
}

bool HonestCodeData::Available(const HonestCodeEntry& entry) const {
    if (entry.State != HonestCodeState::Free || entry.Test || entry.Conflict) {
        return false;
    }
    // Out and Returning are unavailable in both modes, and without a pool a leftover Taken mark
    // also bars the code.
    return Pooled() ? entry.Pool == HonestPoolMark::Taken : entry.Pool == HonestPoolMark::None;
}

// A moment given in 100-ns units since 0001-01-01 UTC, in UTC.
DateTimeOffset HonestCodeData::FromUtcTicks(int64_t ticks) {
    // Expects ticks of zero or more, since / and % round toward zero and a negative count would
    // give a negative time of day.
    const int64_t seconds = ticks / kTicksPerSecond;
    int64_t days = seconds / 86'400 - 719'162;  // days since 1970-01-01
    const int64_t rest = seconds % 86'400;
    // Civil date from a day count (H. Hinnant, "chrono-compatible low-level date algorithms").
    days += 719'468;
    // Days now count from 1 March of year 0, which puts the leap day at the end of a year. For
    // ticks 0 the day number is -719162 + 719468 = 306, so era and yoe are 0 and doy is 306.
    const int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
    const int64_t doe = days - era * 146'097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Months are numbered from March: with doy 306, mp is 10, which gives January, day 1, and the
    // year goes up by one to 1, hence 0001-01-01.
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    DateTimeOffset out;
    out.Moment = PrintMoment::Of(static_cast<int>(year), static_cast<int>(month),
                                 static_cast<int>(day), static_cast<int>(rest / 3600),
                                 static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60), 0);
    // What is left below a second goes here: 15,000,000 ticks give one second and a Fraction of
    // 5,000,000.
    out.Fraction = static_cast<int32_t>(ticks % kTicksPerSecond);
    return out;
}

// The last 100-ns unit of year 9999. NextExpiry starts from it, so a real expiry compares as
// earlier.
DateTimeOffset HonestCodeData::MaxTime() {
    DateTimeOffset max;
    max.Moment = PrintMoment::Of(9999, 12, 31, 23, 59, 59, 0);
    max.Fraction = 9'999'999;
    return max;
}

}  // namespace daduz
