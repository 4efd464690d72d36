#include <gtest/gtest.h>

#include <string>

#include "core/DocumentTestSupport.h"
#include "core/document/CompleteValues.h"
#include "core/json/JsonWriter.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

// Documents as hostile files arrive: bytes through the strict reader, then the complete
// validation. Each is refused with its own code, and none gets far enough to cost much.
class HostileDocumentTest : public PolicyTest {
  protected:
    std::string Base() { return JsonWriter::Compact(MinimalDocument()); }

    static std::string Replace(std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
        return text;
    }

    static std::string Read(const std::string& bytes) {
        try {
            CompleteValues::Validate(StrictJson::ParseDocument(bytes));
        } catch (const PraloError& e) {
            return e.what();
        } catch (const JsonFormatError&) {
            return "unreadable";
        }
        return "ok";
    }

    static std::string Many(const std::string& item, size_t n) {
        std::string out = "[";
        for (size_t i = 0; i < n; ++i) {
            out += (i ? "," : "") + item;
        }
        return out + "]";
    }
};

TEST_F(HostileDocumentTest, NumbersThatAreNotNumbers) {
    const std::string base = Base();
    struct Case {
        const char* to;
        const char* expected;
    } cases[] = {
        {"\"xMM\":1e400", "INVALID_NUMBER: xMM"},
        {"\"xMM\":-1e400", "INVALID_NUMBER: xMM"},
        {"\"xMM\":NaN", "unreadable"},
        {"\"xMM\":Infinity", "unreadable"},
        {"\"xMM\":1e-400", "ok"},  // underflows to 0
        {"\"xMM\":-0", "ok"},
        {"\"xMM\":\"0\"", "INVALID_DOCUMENT: xMM"},
        {"\"xMM\":[0]", "INVALID_DOCUMENT: xMM"},
        {"\"xMM\":true", "INVALID_DOCUMENT: xMM"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Read(Replace(base, "\"xMM\":0", c.to)), c.expected) << c.to;
    }
}

TEST_F(HostileDocumentTest, DepthAndWrongShapes) {
    const std::string base = Base();
    const std::string deep64 = std::string(60, '[') + std::string(60, ']');
    const std::string deep65 = std::string(64, '[') + std::string(64, ']');
    EXPECT_EQ(Read(Replace(base, "\"text\":\"\"", "\"text\":" + deep64)), "INVALID_DOCUMENT: text");
    EXPECT_EQ(Read(Replace(base, "\"text\":\"\"", "\"text\":" + deep65)), "unreadable");
    EXPECT_EQ(Read(Replace(base, "\"kind\":\"text\"", "\"kind\":5")), "INVALID_DOCUMENT: kind");
    EXPECT_EQ(Read(Replace(base, "\"kind\":\"text\"", "\"kind\":{\"a\":1}")),
              "INVALID_DOCUMENT: kind");
    EXPECT_EQ(Read(Replace(base, "\"daduz\":{", "\"daduz\":[{")), "unreadable");
    EXPECT_EQ(Read(Replace(base, "\"elements\":[", "\"elements\":[[],")),
              "INVALID_DOCUMENT: element");
    EXPECT_EQ(Read(Replace(base, "\"title\":", "\"title\":1,\"title\":")), "DUPLICATE_KEY: title");
    EXPECT_EQ(Read("[" + base + "]"), "ROOT_OBJECT: ");
    EXPECT_EQ(Read(std::string(StrictJson::kDefaultLimit + 1, ' ')), "INPUT_LIMIT: ");
}

TEST_F(HostileDocumentTest, BrokenSampleLabels) {
    auto file = [](const char* name) {
        return FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/" + name, 1 << 20);
    };
    EXPECT_EQ(Read(file("sample-label.qx")), "ok");
    EXPECT_EQ(Read(file("sample-label-duplicate-key.qx")), "DUPLICATE_KEY: barcodeValue");
    EXPECT_EQ(Read(file("sample-label-array-root.qx")), "ROOT_OBJECT: ");
}

TEST_F(HostileDocumentTest, CountsAreCheckedBeforeTheItems) {
    const std::string base = Base();
    // Ten thousand and one empty objects: refused by count, not one by one.
    EXPECT_EQ(
        Read(Replace(base, "\"elements\":[", "\"elements\":" + Many("{}", 10'001) + ",\"x\":[")),
        "UNKNOWN_FIELD: document.x");
    const size_t at = base.find("\"elements\":[");
    const size_t end = base.find("}]", at) + 2;
    std::string tooMany = base;
    tooMany.replace(at, end - at, "\"elements\":" + Many("{}", 10'001));
    EXPECT_EQ(Read(tooMany), "OBJECT_LIMIT: ");
    EXPECT_EQ(Read(Replace(base, "\"guides\":[]", "\"guides\":" + Many("1", 1001))),
              "INVALID_DOCUMENT: guides");
    EXPECT_EQ(Read(Replace(base, "\"guides\":[]", "\"guides\":[],\"variables\":" + Many("1", 65))),
              "INVALID_DOCUMENT: variables.array");
    std::string features = "{";
    for (int i = 0; i < 65; ++i) {
        features += (i ? ",\"f" : "\"f") + std::to_string(i) + "\":\"\"";
    }
    EXPECT_EQ(
        Read(Replace(base, "\"guides\":[]", "\"guides\":[],\"featureNames\":" + features + "}")),
        "INVALID_DOCUMENT: featureNames");
}

TEST_F(HostileDocumentTest, PicturesThatAreNotPictures) {
    const std::string base = Base();
    auto image = [&](const std::string& data, const char* mime) {
        std::string text = Replace(base, "\"kind\":\"text\"", "\"kind\":\"image\"");
        text = Replace(text, "\"imageBase64\":\"\"", "\"imageBase64\":\"" + data + "\"");
        return Replace(text, "\"imageMime\":\"\"", std::string("\"imageMime\":\"") + mime + "\"");
    };
    EXPECT_EQ(Read(image("", "image/png")), "IMAGE_FORMAT: ");
    EXPECT_EQ(Read(image("iVBORw0KGgo*AAAA", "image/png")), "IMAGE_FORMAT: ");
    EXPECT_EQ(Read(image("iVBORw0KGgoAAAANSUhEUgAAAAEAAAAB", "image/png")), "IMAGE_FORMAT: ");
    EXPECT_EQ(Read(image(std::string(22'369'628, 'A'), "image/png")), "IMAGE_LIMIT: ");
    EXPECT_EQ(Read(Replace(base, "\"backgroundImageBase64\":null",
                           "\"backgroundImageBase64\":\"not base64\"")),
              "INVALID_DOCUMENT: backgroundImageBase64");
    EXPECT_EQ(Read(Replace(base, "\"previewPNGBase64\":null", "\"previewPNGBase64\":{}")),
              "INVALID_DOCUMENT: previewPNGBase64");
}

}  // namespace
