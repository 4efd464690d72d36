#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"

namespace daduz {

// Connector caches of data that is slow to fetch and rarely changes (names of product
// characteristics, category parameters): {"version":1, section: {entry key: {"savedAt":
// time, value key: object}}}. No expiry of its own: each user compares "savedAt" with its
// own cut-off. A cache that cannot be read is empty, so its data is fetched again; one
// that cannot be written (also one longer than its reading limit) is silently not stored.
// Writes replace the file atomically and never follow a link.
class IntegrationDiskCache {
  public:
    struct Raw {
        JsonValue Value;  // an object
        DateTimeOffset SavedAt;
    };
    using RawEntries = std::vector<std::pair<std::string, Raw>>;

    template <class T>
    using Entries = std::map<std::string, std::pair<T, DateTimeOffset>>;

    // The entries in file order whose value is an object; a "savedAt" that does not read
    // is the zero time.
    static RawEntries ReadRaw(const std::string& path, size_t limit, const std::string& section,
                              const std::string& valueKey);
    static void WriteRaw(const std::string& path, size_t limit, const std::string& section,
                         const std::string& valueKey, const RawEntries& entries);

    // `reader`: JSON object → T. A reader that fails on a value of the wrong shape
    // (std::logic_error, a JSON or data failure) empties the whole result.
    template <class T, class Reader>
    static Entries<T> Read(const std::string& path, size_t limit, const std::string& section,
                           const std::string& valueKey, Reader reader) {
        Entries<T> out;
        try {
            for (auto& [key, raw] : ReadRaw(path, limit, section, valueKey)) {
                out.insert_or_assign(key, std::make_pair(reader(raw.Value), raw.SavedAt));
            }
        } catch (const std::logic_error&) {
            return {};
        } catch (const std::runtime_error&) {
            return {};
        }
        return out;
    }

    // `writer`: T → JSON node. Entries in the map's order.
    template <class T, class Writer>
    static void Write(const std::string& path, size_t limit, const std::string& section,
                      const std::string& valueKey, const Entries<T>& entries, Writer writer) {
        RawEntries raw;
        raw.reserve(entries.size());
        for (const auto& [key, entry] : entries) {
            raw.emplace_back(key, Raw{writer(entry.first), entry.second});
        }
        WriteRaw(path, limit, section, valueKey, raw);
    }
};

}  // namespace daduz
