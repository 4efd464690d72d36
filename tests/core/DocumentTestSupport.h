/*
 * Helpers for tests that build documents and check which error they raise. PolicyTest loads the
 * definitions that ValueRules::Policy serves, so MinimalDocument belongs in tests running under
 * it. Validation runs a document through DocumentValues and returns the outcome as text, which
 * lets a test compare one string.
 */
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/document/DocumentValues.h"
#include "core/document/Program.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz::testing {

// Installs the shipped document policy for each test.
class PolicyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears definitions left by another test before loading, so each test starts from the
        // shipped ones.
        ValueRules::ResetDefinitionsForTesting();
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    }
    void TearDown() override { ValueRules::ResetDefinitionsForTesting(); }
};

inline JsonValue ReadLabel(const std::string& relative) {
    const std::string bytes = FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/" + relative,
                                                 StrictJson::kDefaultLimit + 1);
    return StrictJson::ParseDocument(bytes);
}

// "CODE: field" of the PraloError the call raises, "ok" when it raises nothing.
inline std::string ErrorOf(const std::function<void()>& f) {
    // Only PraloError becomes text; another exception type passes through and fails the test.
    try {
        f();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "ok";
}

// Media callback that accepts everything, so Validation reports no media errors.
inline void NoMedia(const JsonValue&) {}

inline std::string Validation(const JsonValue& document) {
    return ErrorOf([&] { DocumentValues::Validate(document, NoMedia); });
}

// A small valid document with one element of the kind, from the shipped templates.
inline JsonValue MinimalDocument(const std::string& kind = "text") {
    JsonValue document = ValueRules::Policy("document");
    document.Set("id", JsonValue::String("7f1c9d3e-0b6a-4c2e-9a51-2d8e4f6b1a30"));
    document.Set("daduz", ValueRules::Policy("daduz"));
    JsonValue element = ValueRules::Policy("element");
    element.Set("id", JsonValue::String("0a6b2c4d-8e1f-4a3b-9c5d-7e2f1a0b3c4d"));
    element.Set("kind", JsonValue::String(kind));
    // The pointer from Find is not checked: the document template must contain elements.
    document.Find("elements")->Push(std::move(element));
    return document;
}

// Returns a reference into the document, so edits change it in place. The document needs at least
// one element.
inline JsonValue& FirstElement(JsonValue& document) {
    return (*document.Find("elements"))[0];
}

inline JsonValue Json(std::string_view text) {
    return StrictJson::ParseDocument(text);
}

}  // namespace daduz::testing
