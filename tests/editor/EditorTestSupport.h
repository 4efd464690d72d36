#pragma once
// Label documents made from the document policy, pictures made on the spot, and a private
// data root for each test, for the editor tests.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/document/CompleteValues.h"
#include "core/document/Program.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"

namespace daduz::test {

namespace fs = std::filesystem;

inline void Definitions() {
    static const bool loaded = [] {
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        return true;
    }();
    (void)loaded;
}

inline JsonValue J(const std::string& text) {
    return JsonReader::Parse(text);
}

// The code and field of the PraloError the call throws ("" when it returns, the message
// of any other error).
inline std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const PraloError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "";
}

// An element of the kind from the policy's defaults, with a fresh id.
inline JsonValue Element(const std::string& kind, double x, double y, double w, double h,
                         const std::string& name = "") {
    Definitions();
    JsonValue e = ValueRules::Policy("element");
    e.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    e.Set("kind", JsonValue::String(kind));
    e.Set("name", JsonValue::String(name.empty() ? kind : name));
    e.Set("xMM", JsonValue::Number(x));
    e.Set("yMM", JsonValue::Number(y));
    e.Set("widthMM", JsonValue::Number(w));
    e.Set("heightMM", JsonValue::Number(h));
    return e;
}

// A field of the label bound to a table column, showing `sample` while no row is at hand.
inline JsonValue ColumnField(const std::string& id, const std::string& column,
                             const std::string& sample) {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(id));
    field.Set("name", JsonValue::String(column));
    field.Set("kind", JsonValue::String("column"));
    field.Set("column", JsonValue::String(column));
    field.Set("sample", JsonValue::String(sample));
    return field;
}

// A label of the size from the policy, holding the elements.
inline JsonValue Label(double w, double h, std::vector<JsonValue> elements = {}) {
    Definitions();
    JsonValue doc = ValueRules::Policy("document");
    JsonValue label = ValueRules::Policy("daduz");
    label.Set("widthMM", JsonValue::Number(w));
    label.Set("heightMM", JsonValue::Number(h));
    doc.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    doc.Set("daduz", std::move(label));
    doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
    return doc;
}

inline JsonValue& Elements(JsonValue& doc) {
    return *doc.Find("elements");
}
inline const JsonValue& Elements(const JsonValue& doc) {
    return *doc.Find("elements");
}
inline std::string Id(const JsonValue& element) {
    return element.Find("id")->AsString();
}
inline double Num(const JsonValue& element, const char* key) {
    return *element.Find(key)->ToDouble();
}

// An opaque PNG of random noise (so it does not compress): about 3 bytes a pixel.
inline std::vector<uint8_t> NoisePng(int32_t w, int32_t h, uint32_t seed) {
    Bitmap bitmap(w, h, true);
    std::mt19937 random(seed);
    uint8_t* p = bitmap.Pixels();
    for (int64_t i = 0; i < bitmap.ByteCount(); i += 4) {
        const uint32_t r = random();
        p[i] = uint8_t(r);
        p[i + 1] = uint8_t(r >> 8);
        p[i + 2] = uint8_t(r >> 16);
        p[i + 3] = 255;
    }
    return ImageEncoder::Png(bitmap.View(), true);
}

inline JsonValue Picture(const std::vector<uint8_t>& png, double x, double y, double w, double h) {
    JsonValue e = Element("image", x, y, w, h);
    e.Set("imageBase64", JsonValue::String(Base64::Encode(png)));
    e.Set("imageMime", JsonValue::String("image/png"));
    return e;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each test gets its own HOME and data root, and documents read through the codec are
// validated completely.
class EditorFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/daduz-editor-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        ::setenv("HOME", (temp_ + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_ + "/home/.local/share").c_str(), 1);
        fs::create_directories(temp_ + "/home");
        Paths::ResetRootForTesting();
        Definitions();
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([](const DiagnosticRecord&) {},
                                 [](const JsonValue& doc) { CompleteValues::Validate(doc); });
        root_ = Paths::Root();
        docs_ = root_ + "/runtime/documents";
        fs::create_directories(docs_);
    }
    void TearDown() override {
        DocumentsHost::ResetForTesting();
        Paths::ResetRootForTesting();
        std::error_code ec;
        fs::remove_all(temp_, ec);
    }

    // A label file written under the documents folder.
    std::string Put(const std::string& name, const JsonValue& doc) {
        const std::string path = docs_ + "/" + name;
        WriteFile(path, ValueRules::WriteDocument(doc));
        return path;
    }

    std::string temp_;
    std::string root_;
    std::string docs_;
};

}  // namespace daduz::test

#include "editor/HeadlessPraloShell.h"
#include "editor/StageEditor.h"
#include "render/text/TextShaper.h"

namespace daduz::test {

inline TextShaper& Shaper() {
    static TextShaper shaper;
    return shaper;
}

// A stage editor over a fresh session with a clock the test moves, its change events
// counted and its failures kept by a headless main window.
class StageFixture : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        editor = std::make_unique<StageEditor>(Shaper(), [this] { return now; });
        shell.Attach(*editor);
        editor->Changed.Subscribe([this] { ++changes; });
    }
    void TearDown() override {
        editor.reset();
        EditorFixture::TearDown();
    }

    // Opens the label and returns the ids of its elements in order.
    std::vector<std::string> Open(const JsonValue& label) {
        editor->CurrentDocument().New(label, false);
        std::vector<std::string> ids;
        for (const JsonValue& e : Elements(label).Items()) {
            ids.push_back(Id(e));
        }
        changes = 0;
        return ids;
    }
    const JsonValue& Tree() const { return *editor->CurrentDocument().View(); }
    const JsonValue& At(size_t index) const { return Elements(Tree())[index]; }
    const JsonValue* ById(const std::string& id) const {
        for (const JsonValue& e : Elements(Tree()).Items()) {
            if (Id(e) == id) {
                return &e;
            }
        }
        return nullptr;
    }
    std::string Digest() const { return ValueRules::Digest(Tree()); }
    std::vector<std::string> Order() const {
        std::vector<std::string> ids;
        for (const JsonValue& e : Elements(Tree()).Items()) {
            ids.push_back(Id(e));
        }
        return ids;
    }

    int64_t now = 10'000'000;
    int changes = 0;
    HeadlessPraloShell shell;
    std::unique_ptr<StageEditor> editor;
};

// A filled rectangle without a stroke: its ink is exactly its frame.
inline JsonValue Box(double x, double y, double w, double h) {
    JsonValue e = Element("rectangle", x, y, w, h);
    e.Set("strokeEnabled", JsonValue::Bool(false));
    e.Set("fillEnabled", JsonValue::Bool(true));
    return e;
}

}  // namespace daduz::test
