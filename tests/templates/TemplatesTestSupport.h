#pragma once
// A private data root of the test's own with the document policy and validation installed,
// the template library over its profile folder, and small records to feed it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "core/base/Errors.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "editor/ElementOperations.h"
#include "sheets/SheetLayout.h"
#include "templates/SheetTemplates.h"
#include "templates/TemplateLibrary.h"

namespace daduz::test {

namespace fs = std::filesystem;

// The text a refusal carries; "no error" when there is none.
inline std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

inline std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void Put(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline JsonValue Parse(const std::string& text) {
    return JsonReader::Parse(text);
}

inline std::string Catalogue() {
    return std::string(DADUZ_BUILD_DIR) + "/Resources/" + TemplateLibrary::kCatalogueFile;
}

// An own sheet layout as the window makes one, with the given grid.
inline JsonValue OwnSheet(const std::string& name = "Мой шаблон", int columns = 3, int rows = 7) {
    JsonValue record = SheetTemplates::NewLayout(nullptr, nullptr);
    record.Set("name", JsonValue::String(name));
    JsonValue& sheet = *record.Find("sheet");
    sheet.Set("name", JsonValue::String(name));
    sheet.Set("columns", JsonValue::Integer(columns));
    sheet.Set("rows", JsonValue::Integer(rows));
    record.Find("document")->Set("daduz", SheetTemplates::SheetDaduz(sheet));
    return record;
}

// An own roll label, of kind "document" when `ready`.
inline JsonValue OwnThermal(const std::string& name, bool ready, double w = 58, double h = 40) {
    JsonValue record = OwnSheet(name);
    record.Set("type", JsonValue::String("thermal"));
    record.Remove("sheet");
    record.Set("kind", JsonValue::String(ready ? "document" : "format"));
    record.Set("document", ElementOperations::Blank(w, h));
    return record;
}

// A data root under `home` as the program makes one, with the document policy and the
// complete document validation installed; the profile folder it gives.
inline fs::path MakeProfile(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", home.c_str(), 1);
    Paths::ResetRootForTesting();
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    DocumentsHost::ResetForTesting();
    DocumentsHost::Configure([](const DiagnosticRecord&) {},
                             [](const JsonValue& d) { CompleteValues::Validate(d); });
    const fs::path profile = fs::path(Paths::Root()) / "runtime" / "profile";
    fs::create_directories(profile);
    return profile;
}

inline void DropProfile() {
    DocumentsHost::ResetForTesting();
    Paths::ResetRootForTesting();
}

class TemplatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "daduz-templates-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        profile_ = MakeProfile(home_);
    }
    void TearDown() override {
        library_.reset();
        DropProfile();
        std::error_code ignored;
        fs::permissions(home_, fs::perms::owner_all, ignored);
        fs::remove_all(home_, ignored);
    }
    TemplateLibrary& Library() {
        if (!library_)
            library_ = std::make_unique<TemplateLibrary>(profile_.string(), Catalogue());
        return *library_;
    }
    // A library read again from disk, as another main window would.
    TemplateLibrary& Reopen() {
        library_.reset();
        return Library();
    }
    fs::path Index() const { return profile_ / "templates" / "index.json"; }

    std::string home_;
    fs::path profile_;
    std::unique_ptr<TemplateLibrary> library_;
};

}  // namespace daduz::test
