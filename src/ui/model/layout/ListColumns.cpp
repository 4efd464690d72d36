/*
 * Keeps the column widths of lists and the JSON file that remembers them between runs. The
 * constructor reads a definition and lays the remembered widths over it, Header turns the widths
 * into drag handles, and Set passes a new width to the rows and, if asked, on to the file.
 * Remembered widths pass through one process-wide cache, which Load fills on first use and
 * Remember changes and writes out whole. The cache has its own lock; the widths and rows of a
 * single list do not come under it.
 */
#include "ui/model/layout/ListColumns.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "core/json/Json.h"
#include "core/json/JsonNumber.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/SafeFiles.h"
#include "ui/model/layout/GridSpec.h"

namespace daduz {

namespace {

constexpr const char* kTooLarge = "Ширины столбцов превышают предел";
constexpr const char* kChanged = "Ширины столбцов изменились при чтении";
constexpr const char* kFolder = "Вместо ширин столбцов обнаружена папка";
constexpr const char* kMalformed = "Ширины столбцов повреждены";

// The file's object, read once per run; every change of it and every write of the file
// happen under the lock.
struct Cache {
    std::mutex lock;
    bool loaded = false;
    JsonValue root = JsonValue::MakeObject();
};

Cache& TheCache() {
    static Cache* cache = new Cache();  // outlives static destruction: late writers still find it
    return *cache;
}

// The caller must hold the cache's lock. The flag is set before the read, so a failed read is not
// repeated: the root stays an empty object for the rest of the run, and Remember then adds to
// that.
void Load(Cache& cache) {
    if (cache.loaded)
        return;
    cache.loaded = true;
    cache.root = JsonValue::MakeObject();
    try {
        // Read up to the size a write may leave, so a file we wrote is always read back.
        const std::optional<std::string> bytes = PrivateStorage::Read(
            Paths::At(ListColumns::kFile), ListColumns::kFileLimit, {kTooLarge, kChanged, kFolder});
        if (!bytes)
            return;
        JsonValue root = PrivateStorage::ParseObject(*bytes, ListColumns::kFileLimit, kTooLarge,
                                                     kMalformed, kMalformed);
        if (root.IsObject())
            cache.root = std::move(root);
    } catch (const std::exception&) {
        // Missing, oversized, unreadable, a link or malformed: every list starts with its
        // defined widths, and the file is left as it is until a width is remembered.
    }
}

// Writes the whole object, not just the changed key, so the caller must pass the full root. The
// file lock is a local that lives until the return and so covers the replacement of the file.
// Exceptions go up to Remember.
void Write(const JsonValue& root) {
    const std::string path = Paths::At(ListColumns::kFile);
    const FileLock lock =
        PrivateStorage::TakeWriteLock(SafeFiles::Parent(path), SafeFiles::Name(path) + ".lock");
    Paths::Atomic(path, JsonWriter::Compact(root), ListColumns::kFileLimit);
}

double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double fraction = value - floor;
    if (fraction > 0.5)
        return floor + 1;
    if (fraction < 0.5)
        return floor;
    return std::fmod(floor, 2) == 0 ? floor : floor + 1;
}

bool EndsWith(std::string_view text, char c) {
    return !text.empty() && text.back() == c;
}

}  // namespace

ListColumns::ListColumns(std::string key, std::string_view definition, double spacing)
    : key_(std::move(key)), spacing_(spacing) {
    size_t start = 0;
    // Leaves in the middle, after the item is stored, because the last item has no comma behind
    // it. For "16!,130,*" the loop keeps three texts and the widths 16, 130 and 0.
    while (true) {
        const size_t comma = definition.find(',', start);
        const std::string_view item = definition.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // Each item must be a grid track of its own: a star, a fixed or a plain width. Auto
        // has no width to remember.
        const GridSpec track = GridSpec::Parse(item);
        if (track.Size() != 1 || track.Tracks()[0].Kind == GridTrack::Unit::Auto)
            throw GridSpecError(std::string(definition), start, "not a column width");
        // The blanks must go because the kind of a column is later told by the last character of
        // its text: "16! " with its space would count as resizable.
        const size_t first = item.find_first_not_of(" \t");
        const size_t last = item.find_last_not_of(" \t");
        specs_.emplace_back(item.substr(first, last - first + 1));
        const GridTrack& t = track.Tracks()[0];
        // A star has no width in pixels; its 0 only holds the place, so that widths and texts
        // share one index.
        widths_.push_back(t.Kind == GridTrack::Unit::Star ? 0 : t.Value);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }

    const std::optional<std::vector<double>> remembered = Remembered(key_);
    // Widths are remembered by position, so a different number of columns means the definition has
    // changed and the whole set is passed over.
    if (!remembered || remembered->size() != specs_.size() || specs_.empty())
        return;
    for (size_t c = 0; c < specs_.size(); ++c) {
        const double width = (*remembered)[c];
        // A remembered value outside 40..900, or the 0 that stands for an entry that is no number,
        // leaves the defined width. The defined width itself is not clamped here: a column defined
        // as "30" stays at 30 until Set changes it.
        if (Resizable(c) && width >= kMinWidth && width <= kMaxWidth)
            widths_[c] = width;
    }
}

// A column index past the end throws std::out_of_range.
bool ListColumns::Resizable(size_t column) const {
    const std::string& track = specs_.at(column);
    return !EndsWith(track, '*') && !EndsWith(track, '!');
}

int ListColumns::FirstStar() const {
    for (size_t c = 0; c < specs_.size(); ++c) {
        if (EndsWith(specs_[c], '*'))
            return static_cast<int>(c);
    }
    return -1;
}

std::string ListColumns::Definition() const {
    std::string out;
    for (size_t c = 0; c < specs_.size(); ++c) {
        if (c > 0)
            out += ',';
        // The "!" of a fixed column is not written, only its number. A star keeps its text, and
        // with it a weight such as "2*".
        out += EndsWith(specs_[c], '*') ? specs_[c] : JsonNumber::Shortest(widths_[c]);
    }
    return out;
}

void ListColumns::Row(const std::shared_ptr<Grid>& row) {
    rows_.push_back(row);
}

std::vector<ListColumns::Handle> ListColumns::Header(std::string_view idPrefix) const {
    std::vector<Handle> handles;
    const int star = FirstStar();
    for (size_t c = 0; c < specs_.size(); ++c) {
        if (!Resizable(c))
            continue;
        Handle handle;
        handle.Column = c;
        handle.Id = std::string(idPrefix) + ".resize." + std::to_string(c);
        // Half the spacing reaches the middle of the gap, and 4 more goes past it: a spacing of 6
        // gives -7.
        handle.Margin = -(spacing_ / 2 + 4);
        // In "16!,*,130" the star is column 1, so column 2 gets a left-edge handle with the value
        // -130. Dragging it right to -120 makes FromHandle return 120.
        if (star >= 0 && static_cast<int>(c) >= star) {
            handle.LeftEdge = true;
            handle.Value = -widths_[c];
            // Negated widths grow downwards, so the minimum has to lie far below zero; the real
            // limits are applied by Clamped in Set.
            handle.Minimum = -100000;
        } else {
            handle.Value = widths_[c];
            handle.Minimum = kMinWidth;
        }
        handles.push_back(std::move(handle));
    }
    return handles;
}

// NaN must be caught first, since std::clamp would hand it back unchanged. Infinities are accepted
// and end at 40 or 900.
std::optional<double> ListColumns::Clamped(double width) {
    if (std::isnan(width))
        return std::nullopt;
    return std::clamp(RoundHalfEven(width), kMinWidth, kMaxWidth);
}

void ListColumns::Set(size_t column, bool remember, double width) {
    const std::optional<double> clamped = Clamped(width);
    if (!clamped)
        return;
    // A bad column index throws here, before any row is touched.
    widths_.at(column) = *clamped;
    // Drops rows that are destroyed or out of the tree at this moment. A dropped row gets no later
    // width unless it is given to Row again.
    std::erase_if(rows_, [](const std::weak_ptr<Grid>& row) {
        const auto alive = row.lock();
        return !alive || !alive->InTree();
    });
    for (const std::weak_ptr<Grid>& weak : rows_) {
        if (const auto row = weak.lock(); row && row->ColumnCount() > column)
            row->SetColumnWidth(column, *clamped);
    }
    // The whole set is stored, with star columns as 0 and fixed ones at their width, so that the
    // count matches when the constructor reads it back.
    if (remember)
        Remember(key_, widths_);
}

std::optional<std::vector<double>> ListColumns::Remembered(std::string_view key) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Load(cache);
    const JsonValue* member = cache.root.Find(key);
    if (!member || !member->IsArray())
        return std::nullopt;
    std::vector<double> widths;
    for (const JsonValue& item : member->Items())
        widths.push_back(item.IsNumber() ? item.ToDouble().value_or(0) : 0);
    return widths;
}

// Takes the cache's lock itself, and std::mutex is not recursive, so it must not be called with
// that lock held. Load comes first so that the keys of other lists already in the file are written
// back with this one.
void ListColumns::Remember(std::string_view key, const std::vector<double>& widths) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    Load(cache);
    JsonValue array = JsonValue::MakeArray();
    for (double width : widths)
        array.Push(std::isfinite(width) ? JsonValue::Number(width) : JsonValue::Integer(0));
    cache.root.Set(key, std::move(array));
    try {
        Write(cache.root);
    } catch (const std::exception&) {
        // The widths stay in the cache and in the rows; the next remembered width writes
        // the file again.
    }
}

// For a single width kept under its own key. An array of another length or a width out of range
// yields the default, which is returned as given, without clamping.
double ListColumns::OneWidth(std::string_view key, double defaultWidth) {
    const std::optional<std::vector<double>> remembered = Remembered(key);
    if (remembered && remembered->size() == 1 && (*remembered)[0] >= kMinWidth &&
        (*remembered)[0] <= kMaxWidth)
        return (*remembered)[0];
    return defaultWidth;
}

void ListColumns::RememberOne(std::string_view key, double width) {
    if (const std::optional<double> clamped = Clamped(width))
        Remember(key, {*clamped});
}

void ListColumns::ResetForTesting() {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.loaded = false;
    cache.root = JsonValue::MakeObject();
}

}  // namespace daduz
