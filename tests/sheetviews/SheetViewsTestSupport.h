/*
 * Keeps tabs in a plain vector that a test edits directly, and answers the workspace interface
 * from it, so a sync pass sees each edit on its next call. Tabs without a document are left out of
 * the answers. A document is handed out only after the caller's description has been resolved
 * against the current tabs. Helpers build labels, prepare a marked source for placing, and read or
 * write files in a folder that is deleted with its owner.
 */
#pragma once
// A private folder per test and a workspace of tabs the sheet views can be driven over.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetsTestSupport.h"
#include "sheetviews/SheetSources.h"

namespace daduz::test {

class TempFolder {
  public:
    TempFolder() {
        // mkdtemp writes the final name into this buffer, so it has to be a writable array.
        char pattern[] = "/tmp/daduz-sheetviews-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~TempFolder() {
        // The overload with an error code does not throw on a failed removal, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    std::string At(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    // ofstream creates no folders, so the parents come first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Tabs in order, each holding a document (or none) with its generation.
class FakeWorkspace final : public IWorkspaceSources {
  public:
    struct Tab {
        std::string Id;
        std::optional<std::string> FilePath;
        std::optional<JsonValue> Document;
        int64_t Generation = 1;
    };
    std::vector<Tab> Tabs;
    size_t ActiveTab = 0;

    static WorkspaceSource Describe(const Tab& t) {
        // The tab must hold a document; both callers check that first.
        const JsonValue& d = *t.Document;
        return {t.Id, t.FilePath, ValueRules::S(d, "id"), ValueRules::S(d, "title"), t.Generation};
    }
    std::vector<WorkspaceSource> Sources() const override {
        std::vector<WorkspaceSource> out;
        for (const Tab& t : Tabs) {
            if (t.Document) {
                out.push_back(Describe(t));
            }
        }
        return out;
    }
    std::optional<WorkspaceSource> Active() const override {
        if (ActiveTab >= Tabs.size() || !Tabs[ActiveTab].Document) {
            return std::nullopt;
        }
        return Describe(Tabs[ActiveTab]);
    }
    JsonValue Document(const WorkspaceSource& source) const override {
        const std::vector<WorkspaceSource> all = Sources();
        // Throws for a stale description. The index counts only tabs with a document, so it fits
        // "all" but not Tabs, and the tab is found again by its id.
        const size_t i = SheetSources::Resolve(all, source);
        for (const Tab& t : Tabs) {
            if (t.Document && t.Id == all[i].Id) {
                return *t.Document;
            }
        }
        throw InvalidDataError(std::string("Исходная вкладка закрыта или заменена."));
    }
};

// A label with its own id and title.
inline JsonValue Doc(const std::string& id, const std::string& title, double w = 58,
                     double h = 40) {
    JsonValue d = Label(w, h, title);
    // Replaces whatever id the label was built with.
    d.Set("id", JsonValue::String(id));
    return d;
}

// Adds a label source of w × h mm and makes it the one placing uses.
inline std::string MarkedSource(Composition& c, double w = 58, double h = 40,
                                const std::string& name = "Этикетка") {
    const std::string id =
        c.AddSource(Label(w, h), name, std::nullopt, "native", std::nullopt, std::nullopt);
    c.SelectedSource() = id;
    c.MarkedSources() = {id};
    return id;
}

}  // namespace daduz::test
