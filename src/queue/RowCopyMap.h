#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>

namespace daduz {

// The copies of a table's rows by row index, shared between its copies until one of them
// is written. A large table's print choices hold a hundred thousand of them, and the queue
// copies and compares its choices at every build: copying the map took the interface
// thread 4 ms at each, comparing it 3 ms. Copies of one untouched map share it and compare
// equal at once.
//
// Written only on the thread that owns the value (the map is cloned first while another
// copy holds it); copies may be read on other threads meanwhile.
class RowCopyMap {
  public:
    using Map = std::map<int32_t, int32_t>;
    using const_iterator = Map::const_iterator;
    using iterator = const_iterator;
    using value_type = Map::value_type;
    using size_type = Map::size_type;

    RowCopyMap() = default;
    RowCopyMap(Map rows) : rows_(rows.empty() ? nullptr : std::make_shared<const Map>(std::move(rows))) {}
    RowCopyMap(std::initializer_list<value_type> rows) : RowCopyMap(Map(rows)) {}

    const_iterator begin() const { return View().begin(); }
    const_iterator end() const { return View().end(); }
    const_iterator find(int32_t row) const { return View().find(row); }
    bool contains(int32_t row) const { return View().contains(row); }
    const int32_t& at(int32_t row) const { return View().at(row); }
    size_type size() const { return rows_ ? rows_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Map& map() const { return View(); }

    int32_t& operator[](int32_t row) { return Own()[row]; }
    void insert_or_assign(int32_t row, int32_t copies) { Own().insert_or_assign(row, copies); }
    size_type erase(int32_t row) { return contains(row) ? Own().erase(row) : 0; }
    // The entry `at` points to, found again in this value's own map when it was shared.
    void erase(const_iterator at) { erase(at->first); }
    void clear() { rows_.reset(); }
    // Rows [0, rows) set to `copies`, other rows kept: one ordered pass into a new map, not
    // a search down the tree for each of a hundred thousand rows.
    void Fill(int32_t rows, int32_t copies) {
        Map out;
        const Map& was = View();
        auto at = was.begin();
        for (; at != was.end() && at->first < 0; ++at)
            out.emplace_hint(out.end(), *at);
        for (int32_t row = 0; row < rows; ++row)
            out.emplace_hint(out.end(), row, copies);
        for (at = was.lower_bound(rows < 0 ? 0 : rows); at != was.end(); ++at)
            out.emplace_hint(out.end(), *at);
        rows_ = out.empty() ? nullptr : std::make_shared<const Map>(std::move(out));
    }

    friend bool operator==(const RowCopyMap& a, const RowCopyMap& b) {
        return a.rows_ == b.rows_ || a.View() == b.View();
    }
    friend bool operator==(const RowCopyMap& a, const Map& b) { return a.View() == b; }

  private:
    const Map& View() const {
        static const Map none;
        return rows_ ? *rows_ : none;
    }
    Map& Own() {
        if (!rows_) {
            rows_ = std::make_shared<const Map>();
        } else if (rows_.use_count() != 1) {
            rows_ = std::make_shared<const Map>(*rows_);
        } else {
            // The other holders' reads end before their release of it, which this pairs with.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        // Held by this value alone: the only const is the one the sharing puts on it.
        return const_cast<Map&>(*rows_);
    }

    std::shared_ptr<const Map> rows_;
};

}  // namespace daduz
