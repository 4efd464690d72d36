#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "queue/SharedMap.h"

namespace daduz {

// The queue's switches by entry id; an id without an entry is on. Shared between copies
// of the queue's state until one is written.
//
// Beside the version every shared map carries, the last few writes are kept by id, so that
// a reader who saw an earlier version learns which ids changed since without holding (and
// so without making the next write copy) a hundred thousand of them.
class SwitchMap : public SharedMap<std::map<std::string, bool, std::less<>>> {
  public:
    using SharedMap::SharedMap;

    bool& operator[](const std::string& key) {
        const uint64_t before = Version();
        bool& on = SharedMap::operator[](key);
        Note(before, key);
        return on;
    }
    void insert_or_assign(const std::string& key, bool on) {
        const uint64_t before = Version();
        SharedMap::insert_or_assign(key, on);
        Note(before, key);
    }
    size_type erase(const std::string& key) {
        if (!contains(key))
            return 0;
        const uint64_t before = Version();
        const size_type erased = SharedMap::erase(key);
        Note(before, key);
        return erased;
    }
    void erase(const_iterator at) { erase(std::string(at->first)); }
    void clear() {
        SharedMap::clear();
        log_.clear();
    }

    // Every one of `ids` switched on or off, the other ids kept: the ids sorted, then one
    // ordered pass into a new map. Switched on, an id's entry goes (unset is on).
    void SetAll(std::vector<std::string> ids, bool on) {
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        Map out;
        const Map& was = View();
        auto at = was.begin();
        for (const std::string& id : ids) {
            for (; at != was.end() && at->first < id; ++at)
                out.emplace_hint(out.end(), *at);
            if (at != was.end() && at->first == id)
                ++at;
            if (!on)
                out.emplace_hint(out.end(), id, false);
        }
        for (; at != was.end(); ++at)
            out.emplace_hint(out.end(), *at);
        Replace(std::move(out));
        log_.clear();
    }

    // The writes that made `now` of `from` laid over these switches: the ids `now` keeps
    // as written since, else every id where the two differ.
    void LayOver(const SwitchMap& from, const SwitchMap& now) {
        auto take = [&](const std::string& id) {
            const auto found = now.find(id);
            if (found == now.end())
                erase(id);
            else
                insert_or_assign(id, found->second);
        };
        std::vector<std::string> written;
        if (now.WrittenSince(from.Version(), written)) {
            for (const std::string& id : written)
                take(id);
            return;
        }
        auto was = from.begin();
        auto is = now.begin();
        while (was != from.end() || is != now.end()) {
            if (is == now.end() || (was != from.end() && was->first < is->first)) {
                take((was++)->first);
            } else if (was == from.end() || is->first < was->first) {
                take((is++)->first);
            } else {
                if (was->second != is->second)
                    take(is->first);
                ++was;
                ++is;
            }
        }
    }

    // The ids written since `version`, appended to `ids` (some perhaps twice); false when
    // the writes kept do not reach back to it (`ids` is then left as it was).
    bool WrittenSince(uint64_t version, std::vector<std::string>& ids) const {
        uint64_t at = Version();
        const size_t before = ids.size();
        for (auto write = log_.rbegin(); at != version && write != log_.rend() && write->after == at; ++write) {
            ids.push_back(write->id);
            at = write->before;
        }
        if (at == version)
            return true;
        ids.resize(before);
        return false;
    }

  private:
    struct Write {
        uint64_t before;
        uint64_t after;
        std::string id;
    };
    static constexpr size_t kKept = 16;

    void Note(uint64_t before, const std::string& id) {
        if (log_.size() == kKept)
            log_.erase(log_.begin());
        log_.push_back({before, Version(), id});
    }

    std::vector<Write> log_;
};

}  // namespace daduz
