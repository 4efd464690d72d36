#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "barcode/BarcodeRecord.h"
#include "core/json/Json.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/InkBox.h"
#include "render/scene/ScenePath.h"

namespace daduz {

// Shapes and barcodes that scene builds drew, by everything their drawing depends on, so
// that the next label of a run takes an element that did not change from here instead of
// drawing it again. An entry holds what the element added to its scene and every budget
// charge and progress call its drawing made, in order, for the build to replay: a build
// through the cache charges, reports and fails exactly as one without it. Holds at most
// 512 entries, or twice the elements of the largest label a build asked it to hold (up to
// 32,768), and 2,000,000 outline points (a key of 8 bytes counting as one), the least
// recently used going first; safe to use from several threads.
class SceneElementCache {
  public:
    struct Event {
        enum class Kind : uint8_t { Reserve, Path, Progress };
        Kind What;
        int64_t Amount = 0;         // Reserve: units; Path: points
        std::string_view Progress;  // Progress: a literal of the build's
    };
    // A shape's path before it was put in place (turned, not moved), with the bounds its ink
    // was taken from and the count of events charged before it.
    struct Placed {
        VectorPath Local;
        RectF Bounds;
        size_t EventsBefore = 0;
    };
    struct Entry {
        std::vector<ScenePath> Paths;
        std::vector<GlyphRecord> Glyphs;
        std::vector<BarcodeRecord> Codes;
        std::optional<InkBox> Ink;
        std::vector<Event> Events;
        // For a shape, each of its paths as placed (Paths[i] from Local[i]): the shape moved
        // elsewhere is put in its new place instead of drawn again. Null for the rest.
        std::shared_ptr<const std::vector<Placed>> Local;
    };

    static constexpr size_t kEntryLimit = 512;
    static constexpr size_t kMostEntries = 32'768;
    static constexpr size_t kPointLimit = 2'000'000;

    // Room for a label of `elements` elements, its previous state beside it: a build walks
    // the elements in order, so with fewer entries than elements each one pushes out the
    // next one wanted and nothing is found (an edit of 3,000 objects drew every one again).
    // Never less room than before.
    void Hold(size_t elements);
    // Null when nothing is kept under the key.
    std::shared_ptr<const Entry> Find(const std::string& key);
    // The entry kept for this very element (one sharing its list with the element an entry
    // was kept for), its key beginning with `prefix`: an element of a tree copied from the
    // last one drawn is found without making its key. Null when none.
    std::shared_ptr<const Entry> FindShared(const JsonValue& element, std::string_view prefix);
    // The entry kept last for an element of `id` whose key begins with `prefix`, when it
    // has its paths as placed and its element differs from `element` in its place only (or
    // not at all). Null when none.
    std::shared_ptr<const Entry> FindMoved(const JsonValue& element, std::string_view id,
                                           std::string_view prefix);
    // An entry larger than the point limit is not kept. With `element`, the entry is also
    // found by it (FindShared) while kept, and by `id` (FindMoved) when given. Not `keyed`,
    // `key` is only the prefix FindShared compares: the entry is found by the element alone,
    // neither by Find nor by a later Keep of that key.
    void Keep(const std::string& key, std::shared_ptr<const Entry> entry,
              const JsonValue* element = nullptr, std::string_view id = {}, bool keyed = true);
    size_t Count() const;
    size_t Points() const;
    // How many finds found an entry (for tests).
    size_t Hits() const;

  private:
    struct Kept {
        std::string Key;
        std::shared_ptr<const Entry> Value;
        size_t Points;
        size_t Hash;
        // The element kept for FindShared (null when none): holding it keeps its shared list,
        // and so the list's address, from being reused.
        JsonValue Element;
        std::string Id;  // the element's, for FindMoved; empty when not found by it
        bool Keyed = true;
    };
    using Place = std::list<Kept>::iterator;

    // Under the lock: the entry kept under the key whose hash is `hash`.
    std::optional<Place> At(const std::string& key, size_t hash) const;
    void Forget(Place place);

    mutable std::mutex lock_;
    std::list<Kept> order_;  // most recently used first
    // By the key's hash, taken before the lock: the builds of every thread look their
    // elements up here, and the lock covers the table only.
    std::unordered_multimap<size_t, Place> byKey_;
    std::unordered_map<const void*, Place> byList_;
    std::unordered_map<std::string_view, Place> byId_;  // views into the places' Id
    size_t points_ = 0;
    size_t entryLimit_ = kEntryLimit;
    size_t hits_ = 0;
};

}  // namespace daduz
