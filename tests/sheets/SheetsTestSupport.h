#pragma once
// Small compositions for the sheet tests: stand-in label documents of a given size, a
// validator that checks only what the sheet code reads of them, and the whole state of a
// composition taken for "nothing changed" comparisons.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "sheets/Composition.h"
#include "sheets/SheetLayout.h"

namespace daduz::test {

// The text a refusal carries; "no error" when there is none.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const InvalidDataError& e) {
        return e.what();
    } catch (const PraloError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "no error";
}

// A label of w × h mm; the stand-in validator refuses one titled "bad".
inline JsonValue Label(double w, double h, const std::string& title = "label") {
    JsonValue daduz = JsonValue::MakeObject();
    daduz.Set("widthMM", JsonValue::Number(w));
    daduz.Set("heightMM", JsonValue::Number(h));
    JsonValue doc = JsonValue::MakeObject();
    doc.Set("id", JsonValue::String("9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d"));
    doc.Set("title", JsonValue::String(title));
    doc.Set("daduz", std::move(daduz));
    return doc;
}

inline void Validate(const JsonValue& document) {
    if (!document.IsObject() || document.Find("daduz") == nullptr) {
        throw PraloError("INVALID_DOCUMENT", "daduz");
    }
    const JsonValue* title = document.Find("title");
    if (title != nullptr && title->IsString() && title->AsString() == "bad") {
        throw PraloError("INVALID_DOCUMENT", "title");
    }
}

inline const LabelValidator kValidator = &Validate;

inline JsonValue Parse(const std::string& text) {
    return JsonReader::Parse(text);
}

inline std::string Text(const JsonValue& value) {
    return JsonWriter::Compact(value);
}

// A placement object as a composition holds one.
inline JsonValue Placed(const std::string& id, double w = 58, double h = 40,
                        const std::string& source = "11111111-1111-4111-8111-111111111111") {
    JsonValue p = JsonValue::MakeObject();
    p.Set("id", JsonValue::String(id));
    p.Set("sourceDocumentID", JsonValue::String(source));
    p.Set("sourceName", JsonValue::String("Этикетка"));
    p.Set("colorHex", JsonValue::String("#008EFF"));
    p.Set("document", Label(w, h));
    p.Set("previewPNGBase64", JsonValue::String(""));
    return p;
}

// A fresh-looking GUID with `n` in its last group.
inline std::string Id(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
    return text;
}

// A source object as AddSource makes one.
inline JsonValue SourceObject(const std::string& id, double w, double h,
                              const std::string& category = "native") {
    JsonValue s = JsonValue::MakeObject();
    s.Set("id", JsonValue::String(id));
    s.Set("name", JsonValue::String("Источник " + id.substr(32)));
    s.Set("kind", JsonValue::String("Этикетка"));
    s.Set("document", Label(w, h));
    s.Set("previewPNGBase64", JsonValue::String(""));
    s.Set("sourceCategory", JsonValue::String(category));
    s.Set("sourceWidthMM", JsonValue::Number(w));
    s.Set("sourceHeightMM", JsonValue::Number(h));
    return s;
}

// A valid composition tree: `sheets` default sheets, no sources.
inline JsonValue Tree(int sheets = 1) {
    JsonValue list = JsonValue::MakeArray();
    for (int i = 0; i < sheets; ++i) {
        list.Push(SheetLayout::Empty());
    }
    JsonValue tree = JsonValue::MakeObject();
    tree.Set("format", JsonValue::String("zid.eruvezadude.sheet"));
    tree.Set("version", JsonValue::Integer(2));
    tree.Set("sheets", std::move(list));
    tree.Set("imported", JsonValue::MakeArray());
    return tree;
}

inline JsonValue& SheetAt(JsonValue& tree, size_t i) {
    return tree.Find("sheets")->Items().at(i);
}

inline const JsonValue& Placements(const Composition& c, size_t sheet) {
    return *c.Tree().Find("sheets")->Items().at(sheet).Find("placements");
}

// Everything a composition holds, for a whole comparison.
struct State {
    std::string tree;
    std::vector<std::string> pageIds;
    std::set<std::string> pages;
    std::set<int32_t> cells;
    std::optional<std::string> source;
    std::map<std::string, int32_t> quantities;
    std::set<std::string> marked;
    std::map<std::string, std::string> links;
    std::set<std::string> hiddenKeys;
    size_t undo = 0, redo = 0;
    int64_t revision = 0;
    int32_t active = 0, anchor = 0;
    bool operator==(const State&) const = default;
};

inline State StateOf(const Composition& c) {
    return {Text(c.Tree()),          c.PageIds(),    c.SelectedPages(), c.SelectedCells(),
            c.SelectedSource(),      c.Quantities(), c.MarkedSources(), c.WorkspaceLinks(),
            c.HiddenWorkspaceKeys(), c.UndoCount(),  c.RedoCount(),     c.Revision(),
            c.ActiveIndex(),         c.Anchor()};
}

// Counts the Changed notifications of a composition.
struct ChangeCounter {
    explicit ChangeCounter(Composition& c) : composition(c) {
        token = c.AddChanged([this] { ++count; });
    }
    ~ChangeCounter() { composition.RemoveChanged(token); }
    Composition& composition;
    int64_t token = 0;
    int count = 0;
};

// Runs a failing operation and checks that it gave `message` and changed nothing at all.
inline void ExpectRefusedUnchanged(Composition& c, const std::function<void()>& f,
                                   const std::string& message) {
    const State before = StateOf(c);
    ChangeCounter changes(c);
    EXPECT_EQ(ErrorOf(f), message);
    EXPECT_TRUE(StateOf(c) == before) << message;
    EXPECT_EQ(changes.count, 0) << message;
}

}  // namespace daduz::test
