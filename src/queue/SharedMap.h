#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

namespace daduz {

// An ordered map shared between its copies until one of them is written. The queue's
// state and a table's print choices hold maps of a hundred thousand entries (a row's
// copies, an entry's switch) that the interface copies and compares at every build:
// copies of one untouched map share it and compare equal at once.
//
// Written only on the thread that owns the value (the map is cloned first while another
// copy holds it); copies may be read on other threads meanwhile.
template <class M>
class SharedMap {
  public:
    using Map = M;
    using const_iterator = typename Map::const_iterator;
    using iterator = const_iterator;
    using key_type = typename Map::key_type;
    using mapped_type = typename Map::mapped_type;
    using value_type = typename Map::value_type;
    using size_type = typename Map::size_type;

    SharedMap() = default;
    SharedMap(Map entries)
        : map_(entries.empty() ? nullptr : std::make_shared<const Map>(std::move(entries))),
          version_(map_ ? NextVersion() : 0) {}
    SharedMap(std::initializer_list<value_type> entries) : SharedMap(Map(entries)) {}
    SharedMap(const SharedMap&) = default;
    SharedMap& operator=(const SharedMap&) = default;
    // A value moved from is empty, and its version says so.
    SharedMap(SharedMap&& other) noexcept
        : map_(std::move(other.map_)), version_(std::exchange(other.version_, 0)) {}
    SharedMap& operator=(SharedMap&& other) noexcept {
        if (this != &other) {
            map_ = std::move(other.map_);
            version_ = std::exchange(other.version_, 0);
        }
        return *this;
    }

    // What this value holds, as a number: two values have the same one only while one is a
    // copy of the other and neither was written since; an empty value never written has 0.
    // A caller that saw two maps equal keeps the number instead of comparing them again.
    uint64_t Version() const { return version_; }

    const_iterator begin() const { return View().begin(); }
    const_iterator end() const { return View().end(); }
    template <class K>
    const_iterator find(const K& key) const {
        return View().find(key);
    }
    template <class K>
    bool contains(const K& key) const {
        return View().contains(key);
    }
    const mapped_type& at(const key_type& key) const { return View().at(key); }
    size_type size() const { return map_ ? map_->size() : 0; }
    bool empty() const { return size() == 0; }
    const Map& map() const { return View(); }

    mapped_type& operator[](const key_type& key) { return Own()[key]; }
    void insert_or_assign(const key_type& key, mapped_type value) { Own().insert_or_assign(key, std::move(value)); }
    size_type erase(const key_type& key) { return contains(key) ? Own().erase(key) : 0; }
    // The entry `at` points to, found again in this value's own map when it was shared.
    void erase(const_iterator at) { erase(at->first); }
    void clear() {
        map_.reset();
        version_ = 0;
    }

    friend bool operator==(const SharedMap& a, const SharedMap& b) {
        return a.map_ == b.map_ || a.version_ == b.version_ || a.View() == b.View();
    }
    friend bool operator==(const SharedMap& a, const Map& b) { return a.View() == b; }

  protected:
    const Map& View() const {
        static const Map none;
        return map_ ? *map_ : none;
    }
    // Every entry at once, in place of the held map (which stays with its other holders).
    void Replace(Map entries) {
        map_ = entries.empty() ? nullptr : std::make_shared<const Map>(std::move(entries));
        version_ = map_ ? NextVersion() : 0;
    }

  private:
    static uint64_t NextVersion() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    // Every write goes through here first: the value takes a new version.
    Map& Own() {
        version_ = NextVersion();
        if (!map_) {
            map_ = std::make_shared<const Map>();
        } else if (map_.use_count() != 1) {
            map_ = std::make_shared<const Map>(*map_);
        } else {
            // The other holders' reads end before their release of it, which this pairs with.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        // Held by this value alone: the only const is the one the sharing puts on it.
        return const_cast<Map&>(*map_);
    }

    std::shared_ptr<const Map> map_;
    uint64_t version_ = 0;
};

}  // namespace daduz
