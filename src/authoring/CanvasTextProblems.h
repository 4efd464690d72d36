#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/DocumentFields.h"
#include "core/json/Json.h"

namespace daduz {

class TextShaper;

// Why texts of a label will not print whole once their fields are filled in as they print
// now: a text cut by its frame (even after shrinking) or one running past the label's edge.
// The canvas asks for every text on every frame; the whole label is fitted once per state
// of the label and the answers kept.
class CanvasTextProblems {
  public:
    static constexpr const char* kPastEdge =
        "Текст выходит за край этикетки — часть не напечатается";

    // The problems of every text by element id. A refusal met on the way (a bad value, a
    // field that cannot be filled) keeps the problems found until then.
    static std::map<std::string, std::string, std::less<>> Find(
        const JsonValue& document, TextShaper& shaper,
        const DocumentFields::CounterSupplier& counters = nullptr);

    // The problem of one text of `tree`, the label as it is now: the same tree object is
    // the same state, answered from what was kept. The text stays valid until the next ask.
    std::optional<std::string_view> For(const std::shared_ptr<const JsonValue>& tree,
                                   std::string_view id, TextShaper& shaper,
                                   const DocumentFields::CounterSupplier& counters = nullptr);

    // The problem of one text of `document`, kept under `key` (what the canvas shows: the
    // label, its revision, the row it is filled with): the label is fitted again only when
    // the key changes, so a paint asking for every text costs one comparison and one
    // hashed look-up each, with nothing copied.
    std::optional<std::string_view> For(std::string_view key, const JsonValue& document, std::string_view id,
                                   TextShaper& shaper,
                                   const DocumentFields::CounterSupplier& counters = nullptr);
    // How many times the label was fitted again.
    int64_t Recomputed() const { return recomputed_; }

  private:
    void Keep(std::map<std::string, std::string, std::less<>> found);
    std::optional<std::string_view> Kept(std::string_view id) const;

    std::shared_ptr<const JsonValue> kept_;
    std::optional<std::string> key_;
    int64_t recomputed_ = 0;
    // Open addressing over a power-of-two table, at most half full: a look-up is one short
    // hash, a mask and usually one comparison.
    struct Slot {
        std::string Id;
        std::string Problem;
        bool Used = false;
    };
    static uint64_t Hash(std::string_view id);
    std::vector<Slot> problems_;
};

}  // namespace daduz
