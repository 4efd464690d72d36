#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "codes/HonestCodeRules.h"
#include "core/culture/DateTimeOffset.h"
#include "core/culture/PrintMoment.h"

namespace daduz {

// Finding printed labels in the reprint history: the period a job falls in, what a search
// matches, and the order the matching labels are listed in. A query is always matched as
// plain text: nothing in it is read as a pattern.
class ReprintSearch {
  public:
    // "all", "today", "yesterday", "week", "month".
    static constexpr std::string_view kPeriods[] = {"all", "today", "yesterday", "week", "month"};

    // The moment as this computer's wall clock read it.
    static PrintMoment Local(const DateTimeOffset& at);
    // Whether a moment (local) lies in the period that ends today (`today`, local). Any
    // other period text is "all".
    static bool InPeriod(std::string_view period, const PrintMoment& local,
                         const PrintMoment& today);

    struct Query {
        std::string Text;                          // trimmed search text
        std::optional<HonestCodeRules::Code> Code;  // the text read as a marking code
        std::optional<int64_t> Number;             // digits only and above 0: a position

        static Query Of(std::string_view search);
        bool Empty() const { return Text.empty(); }
    };

    // What one label of a local job is searched by.
    struct LocalLabel {
        std::string Title;                      // the job's title
        std::optional<std::string> LayoutText;  // none: the snapshot cannot be loaded
        std::string Date;                       // the label's moment as "dd.MM.yyyy"
        std::vector<std::string> Products;      // product of each code
        std::vector<std::string> Codes;         // the label's codes
        bool Market = false;                    // a marketplace job
        // A marketplace label without codes: the codes found on its page; none when the
        // page cannot be read.
        std::optional<std::vector<std::string>> PageCodes;
    };
    static bool Match(const Query& query, const LocalLabel& label);

    // A code printed by another computer of the pool.
    struct PoolLabel {
        std::string Key;  // the pool's digest of the code
        std::string Gtin;
        std::string Serial;
        std::string Title;
        std::string Computer;
        std::string Short;  // the moment as ReprintTexts::Short writes it
    };
    // `digest` is the pool digest of the query code's key (when the query is a code).
    static bool MatchPool(const Query& query, const PoolLabel& label,
                          const std::optional<std::string>& digest);

    // Ordinal containment ignoring case (simple upper-case mapping).
    static bool ContainsIgnoreCase(std::string_view text, std::string_view part);

    // The positions to list, in order: the label at the searched position first, then the
    // others that match, in the job's order.
    static std::vector<int32_t> Order(const Query& query, const std::vector<int32_t>& positions,
                                      const std::vector<bool>& matches);
};

// The labels chosen in the current job: clicks toggle one label; a Shift-click adds the
// shown labels from the last clicked one to it.
class ReprintChoice {
  public:
    void Click(int32_t position, bool shift, const std::vector<int32_t>& shown);
    void All(const std::vector<int32_t>& shown);
    void Clear();
    bool Has(int32_t position) const { return chosen_.contains(position); }
    size_t Size() const { return chosen_.size(); }
    // Ascending.
    std::vector<int32_t> Positions() const { return {chosen_.begin(), chosen_.end()}; }
    std::optional<int32_t> Anchor() const { return anchor_; }

  private:
    std::set<int32_t> chosen_;
    std::optional<int32_t> anchor_;
};

}  // namespace daduz
