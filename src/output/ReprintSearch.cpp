/*
 * Decides which printed labels a search and a period let through, in what order they are listed
 * and which of them are chosen. Query::Of parses the search text once; Match and MatchPool then
 * test labels against the result, and Order turns the match flags into a list of positions.
 * ReprintChoice keeps the chosen positions and the last clicked one between calls.
 */
#include "output/ReprintSearch.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <tuple>

#include "core/base/TextForms.h"
#include "core/base/TextScan.h"
#include "core/culture/PrintClock.h"

namespace daduz {
namespace {

// 100-ns ticks from 0001-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

// Tuples compare year, then month, then day, so the time of day plays no part.
auto Day(const PrintMoment& m) { return std::tuple(m.Year, m.Month, m.Day); }

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), TextScan::IsDigitByte);
}

}  // namespace

PrintMoment ReprintSearch::Local(const DateTimeOffset& at) {
    const int64_t ticks = at.UtcTicks() - kUnixEpochTicks;
    // Rounds down before 1970 as well: -1 tick gives second -1, where plain division would give 0.
    const int64_t seconds = ticks >= 0 ? ticks / 10'000'000 : (ticks - 9'999'999) / 10'000'000;
    return PrintClock::LocalAt(std::chrono::sys_seconds(std::chrono::seconds(seconds)));
}

bool ReprintSearch::InPeriod(std::string_view period, const PrintMoment& local,
                             const PrintMoment& today) {
    const auto d = Day(local);
    const PrintMoment t = today.Date();
    if (period == "today") return d == Day(t);
    if (period == "yesterday") return d == Day(t.AddDays(-1));
    // Strictly later than seven days ago, so the week is today and the six days before it: on the
    // 15th it starts with the 9th.
    if (period == "week") return d > Day(t.AddDays(-7));
    if (period == "month") return d > Day(t.AddDays(-30));
    return true;
}

ReprintSearch::Query ReprintSearch::Query::Of(std::string_view search) {
    Query query;
    query.Text = TextForms::TrimWhiteSpace(search);
    if (query.Text.empty()) return query;
    if (query.Text.size() <= HonestCodeRules::kMaxLength) {
        if (auto parsed = HonestCodeRules::Parse(query.Text, true); parsed.Value)
            query.Code = std::move(*parsed.Value);
    }
    // Having digits only rules out a sign. Zero or a value too large for 64 bits leaves Number
    // empty, and the text is still searched as text.
    if (AllDigits(query.Text)) {
        int64_t value = 0;
        const char* end = query.Text.data() + query.Text.size();
        auto [ptr, ec] = std::from_chars(query.Text.data(), end, value);
        if (ec == std::errc() && ptr == end && value > 0) query.Number = value;
    }
    return query;
}

bool ReprintSearch::ContainsIgnoreCase(std::string_view text, std::string_view part) {
    if (part.empty()) return true;
    return TextForms::UpperInvariant(text).find(TextForms::UpperInvariant(part)) !=
           std::string::npos;
}

bool ReprintSearch::Match(const Query& query, const LocalLabel& label) {
    // Comes before the empty-query test, so a label whose layout cannot be loaded is not listed
    // even without a search.
    if (!label.LayoutText) return false;
    if (query.Empty()) return true;
    // A query that reads as a code is matched by key alone and never falls through to the title or
    // layout text.
    if (query.Code) {
        const std::string key = query.Code->Key();
        if (label.Market && label.Codes.empty()) {
            // An unreadable page counts as no match.
            if (!label.PageCodes) return false;
            return std::find(label.PageCodes->begin(), label.PageCodes->end(), key) !=
                   label.PageCodes->end();
        }
        const std::string& serial = query.Code->Serial;
        return std::any_of(label.Codes.begin(), label.Codes.end(), [&](const std::string& c) {
            // Parsing copies the serial out of the text as it stands: a code that does not
            // hold it cannot have this key, and most labels are passed over without a parse.
            if (c.find(serial) == std::string::npos) return false;
            auto parsed = HonestCodeRules::Parse(c, true);
            return parsed.Value && parsed.Value->Key() == key;
        });
    }
    // Spaces keep the last word of one field from merging with the first of the next.
    std::string text = label.Title + " " + *label.LayoutText + " " + label.Date;
    std::string products;
    for (const std::string& p : label.Products) {
        if (!products.empty()) products += ' ';
        products += p;
    }
    text += " " + products;
    if (ContainsIgnoreCase(text, query.Text)) return true;
    // Unlike the text above, codes are compared with case kept.
    return std::any_of(label.Codes.begin(), label.Codes.end(), [&](const std::string& c) {
        return c.find(query.Text) != std::string::npos;
    });
}

bool ReprintSearch::MatchPool(const Query& query, const PoolLabel& label,
                              const std::optional<std::string>& digest) {
    if (query.Empty()) return true;
    // Without a digest a code query matches no pool label.
    if (query.Code) return digest && *digest == label.Key;
    const std::string text = label.Gtin + " " + label.Serial + " " + label.Title + " " +
                             label.Computer + " " + label.Short;
    return ContainsIgnoreCase(text, query.Text);
}

std::vector<int32_t> ReprintSearch::Order(const Query& query,
                                          const std::vector<int32_t>& positions,
                                          const std::vector<bool>& matches) {
    std::vector<int32_t> first;
    std::vector<int32_t> rest;
    for (size_t i = 0; i < positions.size(); ++i) {
        // The searched position is listed even if its match flag is false. With positions 4, 7, 9,
        // flags true, false, true and number 7, the result is 7, 4, 9.
        if (query.Number && positions[i] == *query.Number)
            first.push_back(positions[i]);
        else if (i < matches.size() && matches[i])
            rest.push_back(positions[i]);
    }
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

void ReprintChoice::Click(int32_t position, bool shift, const std::vector<int32_t>& shown) {
    const auto at = [&](int32_t p) { return std::find(shown.begin(), shown.end(), p); };
    // Both ends must be in the shown list; if the anchor has been filtered out, a Shift-click acts
    // as a plain toggle.
    if (shift && anchor_ && at(*anchor_) != shown.end() && at(position) != shown.end()) {
        auto from = at(*anchor_);
        auto to = at(position);
        // Allows selecting upwards: in a shown list 4, 7, 9 with anchor 9, a Shift-click on 4 adds
        // all three.
        if (from > to) std::swap(from, to);
        chosen_.insert(from, to + 1);
    } else if (!chosen_.erase(position)) {
        chosen_.insert(position);
    }
    // Moves on every click, even one that removed the label.
    anchor_ = position;
}

// Adds to the earlier choice and leaves the anchor where it was.
void ReprintChoice::All(const std::vector<int32_t>& shown) { chosen_.insert(shown.begin(), shown.end()); }

void ReprintChoice::Clear() {
    chosen_.clear();
    // With no anchor, the next Shift-click toggles a single label.
    anchor_.reset();
}

}  // namespace daduz
