#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace daduz {

// The arithmetic of a long list of rich rows identified by keys: row tops from the heights
// measured per key (the default for the rest), the row at a position, the realised range
// for the visible part of the enclosing viewport, and the scroll that reveals a row.
class RecycledRowsLayout {
  public:
    static constexpr const char* kDuplicate = "Повторные строки интерфейса";
    static constexpr int64_t kRowsAbove = 2;
    static constexpr int64_t kRowsBelow = 3;

    // Keys with their index, made once and shared by lists that show the same rows.
    struct KeySet {
        std::vector<std::string> keys;
        std::unordered_map<std::string, size_t> index;
    };
    // InvalidDataError(kDuplicate) for a key given twice.
    static std::shared_ptr<const KeySet> MakeKeys(std::vector<std::string> keys);

    RecycledRowsLayout(bool keepHeight, double gap, double baseRowHeight);

    // Replaces the keys; a key given twice is refused with InvalidDataError(kDuplicate) and
    // nothing changes. Heights measured for keys that stay are kept.
    void SetKeys(std::vector<std::string> keys);
    void SetKeys(std::shared_ptr<const KeySet> keys);
    const std::vector<std::string>& Keys() const { return keys_->keys; }
    // The keys as set, for a caller that lets a long list's old keys go elsewhere.
    const std::shared_ptr<const KeySet>& SharedKeys() const { return keys_; }
    size_t Count() const { return keys_->keys.size(); }
    std::optional<size_t> Find(const std::string& key) const;

    const std::vector<double>& Offsets() const { return offsets_; }
    double Total() const { return offsets_.back(); }
    double DefaultHeight() const { return defaultHeight_; }
    double Height(size_t row) const;
    double Gap() const { return gap_; }

    // The row at y: binary search over the tops, clamped to the rows (0 without rows).
    int64_t At(double y) const;
    // The rows to realise when the viewport's top edge lies at `top` in panel coordinates.
    std::pair<int64_t, int64_t> Range(double top, double viewportHeight) const;
    // The change of the vertical offset that shows the row.
    double RevealChange(size_t row, double top, double viewportHeight) const;

    // A realised row measured `desired` high (at least 1). True when it was stored, that is
    // when it differs from the row's height by more than 0.01; Reindex then moves the tops
    // (once for all the rows of a measure pass).
    bool Measured(size_t row, double desired);
    void Reindex() { Index(); }
    // Element ids whose metrics changed: each forgets the height of the row whose key is the
    // id or one of its dot-separated prefixes. True when any height was forgotten.
    bool MetricsChanged(const std::vector<std::string>& ids);
    // The default height for the density: at least 40 with large hits, 4 less (32 at least)
    // in a compact window unless the list keeps its height. True when it changed; all
    // measured heights are then forgotten.
    static double DensityHeight(double base, bool compact, bool largeHits, bool keepHeight);
    bool Density(bool compact, bool largeHits);

  private:
    void Index();

    bool keepHeight_;
    double gap_;
    double base_;
    double defaultHeight_;
    std::shared_ptr<const KeySet> keys_ = std::make_shared<const KeySet>();
    std::unordered_map<std::string, double> measured_;
    std::vector<double> offsets_{0.0};
};

}  // namespace daduz
