/*
 * Covers what the program needs at start-up: loading the policy definitions, refusing damaged
 * ones, and its version texts. It also reads a sample label strictly and writes it back. The
 * loaded definitions are state shared through ValueRules, so tests that load them have to clear
 * them around each run.
 */
#include "core/document/Program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

using namespace daduz;

namespace {

// Clears the shared definitions before and after each test, so neither an earlier test nor a
// failed one can affect the next.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override { ValueRules::ResetDefinitionsForTesting(); }
    void TearDown() override { ValueRules::ResetDefinitionsForTesting(); }
};

TEST_F(ProgramTest, LoadsShippedPolicyOnceAndAgainWithoutChange) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    EXPECT_TRUE(ValueRules::Definitions().Find("element")->IsObject());
    // A second load finds definitions already in place and must accept the same content.
    EXPECT_NO_THROW(Program::LoadCoreDefinitions(DADUZ_BUILD_DIR));
    const auto optional = ValueRules::Optional("document");
    EXPECT_TRUE(optional.count("previewPNGBase64"));
}

TEST_F(ProgramTest, BadPolicyFilesFailStartUp) {
    const auto base = std::filesystem::path(::testing::TempDir()) / "program-test";
    // An output file stream does not create directories; without this the write would fail
    // silently.
    std::filesystem::create_directories(base / "Resources");
    auto install = [&](const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the load reads it.
        std::ofstream(base / Program::kPolicyResource, std::ios::binary | std::ios::trunc) << text;
        ValueRules::ResetDefinitionsForTesting();
        Program::LoadCoreDefinitions(base);
    };
    EXPECT_THROW(install(R"({"document":{},"document":{}})"), InvalidDataError);
    EXPECT_THROW(install("[]"), InvalidDataError);
    EXPECT_THROW(install("{"), JsonFormatError);
    // Well-formed JSON with a proper root is still refused when its definitions are incomplete.
    EXPECT_THROW(install(R"({"document":{}})"), PraloError);
    std::filesystem::remove(base / Program::kPolicyResource);
    EXPECT_THROW(Program::LoadCoreDefinitions(base), IoError);
}

TEST(SampleLabels, ReadStrictlyAndRewriteToTheSameBytes) {
    const std::string dir = DADUZ_TEST_DATA;
    const std::string bytes = FileBytes::ReadAll(dir + "/sample-label.qx", 1 << 26);
    const JsonValue document = StrictJson::ParseDocument(bytes);
    EXPECT_EQ(ValueRules::WriteDocument(document), bytes);
    // The digest is taken over the compact form, so the file's own layout does not enter into it.
    EXPECT_EQ(ValueRules::Digest(document), ValueRules::Hash(JsonWriter::Compact(document)));

    struct Case {
        const char* file;
        const char* error;
    } cases[] = {
        {"sample-label-duplicate-key.qx", "DUPLICATE_KEY: barcodeValue"},
        {"sample-label-array-root.qx", "ROOT_OBJECT: "},
    };
    for (const auto& c : cases) {
        try {
            StrictJson::ParseDocument(FileBytes::ReadAll(dir + "/" + c.file, 1 << 26));
            // Reached only if the parse accepts the file.
            ADD_FAILURE() << c.file;
        } catch (const PraloError& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(ProgramVersion, DisplayAndUpdateVersions) {
    // Both start with the same two parts, but the update version ends in the build number, 1128,
    // instead of the display version's 10.
    EXPECT_EQ(Program::DisplayVersion(), "1.0.10");
    EXPECT_EQ(Program::UpdateVersion(), "1.0.1128");
    // The build is shown only when there is one and the last argument is false.
    EXPECT_EQ(Program::FormatVersion("1.0.10", 1128, false), "1.0.10 (сборка 1128)");
    EXPECT_EQ(Program::FormatVersion("1.0.10", 1128, true), "1.0.10");
    EXPECT_EQ(Program::FormatVersion("1.0.10", std::nullopt, false), "1.0.10");
}

}  // namespace
