/*
 * Computes what a tab strip needs from plain facts about the open documents: names, widths,
 * positions, a change signature and the copy for a duplicate. Names are worked out for the whole
 * list in passes: a first guess by title and file, then a number where file names clash, then a
 * further number where a name is already taken. Name and Names share that path, so one tab's name
 * can depend on all the others. No state is kept between calls.
 */
#include "authoring/DocumentTabs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"

namespace daduz {

namespace {

size_t Characters(std::string_view text) {
    size_t n = 0;
    // Counts each byte that isn't a UTF-8 continuation byte (10xxxxxx), so a two-byte Cyrillic
    // letter counts once.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Tells whether a blank starts at this byte; length is set only when the answer is true. The
// position must lie inside the text.
bool Blank(std::string_view text, size_t at, size_t& length) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) {
        length = 1;
        return true;
    }
    if (text.substr(at, 2) == "\xC2\xA0") {  // no-break space
        length = 2;
        return true;
    }
    return false;
}

}  // namespace

namespace {

// The place of a tab among the tabs of its title: "T (n)".
std::string Numbered(const std::vector<TabFacts>& tabs, size_t index) {
    const std::string title = tabs[index].Title.value_or("");
    // Counts this tab too: for titles T, T, U, T the tab at index 3 gets "T (3)".
    size_t n = 0;
    for (size_t i = 0; i <= index; ++i)
        if (tabs[i].Title && *tabs[i].Title == title)
            ++n;
    return title + " (" + std::to_string(n) + ")";
}

// The name by title, file and place, before the names are compared with each other.
std::string FirstName(const std::vector<TabFacts>& tabs, size_t index, bool& byFile) {
    byFile = false;
    const TabFacts& tab = tabs[index];
    const std::string title = tab.Title.value_or("");
    size_t first = tabs.size();
    size_t same = 0;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (tabs[i].Title && *tabs[i].Title == title) {
            first = std::min(first, i);
            ++same;
        }
    }
    // The first tab of a title keeps it bare. Tabs without a title aren't counted as equal and get
    // an empty name.
    if (same <= 1 || first == index || !tab.Title)
        return title;
    if (tab.Path) {
        const std::filesystem::path file(*tab.Path);
        // A file named like the title would add nothing, so such a tab is numbered instead.
        if (file.stem().string() != title) {
            byFile = true;
            return title + " — " + file.filename().string();
        }
    }
    return Numbered(tabs, index);
}

}  // namespace

std::vector<std::string> DocumentTabs::Names(const std::vector<TabFacts>& tabs) {
    std::vector<std::string> names(tabs.size());
    std::vector<bool> byFile(tabs.size());
    for (size_t i = 0; i < tabs.size(); ++i) {
        bool file = false;
        names[i] = FirstName(tabs, i, file);
        byFile[i] = file;
    }
    // Files of one name in two folders say nothing more: those tabs go by their place.
    std::vector<std::string> shown = names;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (!byFile[i])
            continue;
        // Clashes are looked up in names, which stays unchanged, so every tab of a clash is
        // renumbered. With three tabs titled T, the last two from /a/S.qx and /b/S.qx, both first
        // read "T — S.qx" and end as "T (2)" and "T (3)".
        for (size_t j = 0; j < tabs.size(); ++j)
            if (j != i && names[j] == names[i])
                shown[i] = Numbered(tabs, i);
    }
    // A title that reads as another tab's name ("T (2)" typed by the user) gets a number of
    // its own, so that no two tabs read alike.
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (!tabs[i].Title)
            continue;
        // Only earlier tabs are compared, as their names are final by now; later ones are tested
        // against this one in their own turn.
        const auto taken = [&](const std::string& name) {
            for (size_t j = 0; j < i; ++j)
                if (tabs[j].Title && shown[j] == name)
                    return true;
            return false;
        };
        const std::string base = shown[i];
        // Titles "T (2)", "T", "T" first give "T (2)", "T", "T (2)"; the third is taken and
        // becomes "T (2) (2)". The loop ends because each k makes a different name and the earlier
        // tabs are finite in number.
        for (size_t k = 2; taken(shown[i]); ++k)
            shown[i] = base + " (" + std::to_string(k) + ")";
    }
    return shown;
}

std::string DocumentTabs::Name(const std::vector<TabFacts>& tabs, size_t index) {
    // at() throws std::out_of_range for an index past the last tab.
    return Names(tabs).at(index);
}

std::string DocumentTabs::Caption(const std::string& name, bool modified) {
    return modified ? "• " + name : name;
}

double DocumentTabs::MinimumWidth(std::string_view caption) {
    // Nine characters give 114.4, raised to 120; ten give 122; from 44 on the width stays at 380.
    return std::clamp(double(Characters(caption)) * 7.6 + 46, kMinWidth, kMaxWidth);
}

size_t DocumentTabs::MoveTarget(size_t index, long offset, size_t count) {
    // Without this, the upper bound below would be -1, under the lower bound of 0, which clamp
    // doesn't allow.
    if (count == 0)
        return index;
    const long target = std::clamp<long>(long(index) + offset, 0, long(count) - 1);
    return size_t(target);
}

std::optional<size_t> DocumentTabs::AfterClose(size_t closed, size_t left) {
    if (left == 0)
        return std::nullopt;
    // The right-hand neighbour has moved into the closed place: closing index 1 of 4 selects index
    // 1 of the 3 left. Closing the last, index 3, selects index 2. The test above keeps left - 1
    // from wrapping.
    return std::min(left - 1, closed);
}

std::string DocumentTabs::Signature(const std::vector<TabFacts>& tabs, bool printMode) {
    std::string out;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (i)
            out += "|";
        const TabFacts& t = tabs[i];
        out += t.Id + ":";
        if (t.Title)
            out += JsonWriter::Compact(JsonValue::String(*t.Title));
        out += std::string(":") + (t.Modified ? "True" : "False") + ":" +
               (t.Current ? "True" : "False");
        // The names follow the files too: a save under another name renames the tab.
        if (t.Path)
            out += ":" + JsonWriter::Compact(JsonValue::String(*t.Path));
    }
    out += std::string("|") + (printMode ? "True" : "False");
    return out;
}

bool DocumentTabs::Dragged(double dx, double dy) {
    // Compares squares, which needs no root: a move of (3, 3) gives 18 against 16 and is a drag,
    // (2, 3) gives 13 and isn't.
    return dx * dx + dy * dy >= kDragDistance * kDragDistance;
}

std::optional<size_t> DocumentTabs::DropIndex(const std::vector<Span>& tabs, double x) {
    std::optional<size_t> best;
    double distance = 0;
    for (size_t i = 0; i < tabs.size(); ++i) {
        const double d = std::abs(tabs[i].Left + tabs[i].Width * 0.5 - x);
        // The strict comparison keeps the earlier tab on a tie; only an empty list gives no
        // result.
        if (!best || d < distance) {
            best = i;
            distance = d;
        }
    }
    return best;
}

std::optional<std::string> DocumentTabs::Renamed(std::string_view answer) {
    size_t begin = 0, length = 0;
    while (begin < answer.size() && Blank(answer, begin, length))
        begin += length;
    size_t end = answer.size();
    while (end > begin) {
        // Walking backwards, a no-break space shows its second byte first, so two bytes back are
        // tried as well. The length tests are needed: in "a b" the byte two back is a space, but
        // of length 1, and cutting two bytes there would lose the "b".
        if (Blank(answer, end - 1, length) && length == 1) {
            --end;
        } else if (end - begin >= 2 && Blank(answer, end - 2, length) && length == 2) {
            end -= 2;
        } else {
            break;
        }
    }
    if (end == begin)
        return std::nullopt;
    return std::string(answer.substr(begin, end - begin));
}

JsonValue DocumentTabs::Duplicate(const JsonValue& document,
                                  const std::function<std::string()>& newId) {
    JsonValue copy = document;
    std::string title;
    if (const JsonValue* t = copy.Find("title"); t && t->IsString())
        title = t->AsString();
    copy.Set("id", JsonValue::String(newId()));
    copy.Set("title", JsonValue::String(title + " копия"));
    // Maps from old to new identifiers. The elements must be processed first, since the bindings
    // below are translated through ids.
    std::map<std::string, std::string> ids;
    std::map<std::string, std::string> groups;
    if (JsonValue* elements = copy.Find("elements"); elements && elements->IsArray()) {
        for (JsonValue& e : elements->Items()) {
            if (!e.IsObject())
                continue;
            const std::string fresh = newId();
            // An element without a text id still gets a new one but can't be the target of a
            // binding. If two elements share an id, the later one replaces the earlier in the map.
            if (const JsonValue* id = e.Find("id"); id && id->IsString())
                ids[id->AsString()] = fresh;
            e.Set("id", JsonValue::String(fresh));
            JsonValue* group = e.Find("groupID");
            if (!group || group->IsNull())
                continue;
            // A group id that isn't text is keyed by its compact JSON, so elements with equal
            // values stay in one group.
            const std::string old = group->IsString() ? group->AsString()
                                                      : JsonWriter::Compact(*group);
            // newId is called only when the old group is first met; later members reuse the stored
            // id.
            auto [at, made] = groups.try_emplace(old);
            if (made)
                at->second = newId();
            *group = JsonValue::String(at->second);
        }
    }
    if (JsonValue* bindings = copy.Find("dataColumnBindings"); bindings && bindings->IsArray()) {
        for (JsonValue& b : bindings->Items()) {
            JsonValue* element = b.IsObject() ? b.Find("elementID") : nullptr;
            if (!element)
                continue;
            // A binding without an elementID is left as it is, but one whose elementID isn't text
            // or isn't known stops the duplication. The source document is unaffected, as only the
            // copy was changed.
            const auto found = element->IsString() ? ids.find(element->AsString()) : ids.end();
            if (found == ids.end())
                throw InvalidDataError("Привязка столбца указывает на элемент, которого нет в этикетке.");
            *element = JsonValue::String(found->second);
        }
    }
    return copy;
}

}  // namespace daduz
