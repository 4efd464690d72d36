#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "CodeStoreFixture.h"
#include "codes/CodeVault.h"
#include "codes/CrossProcessLock.h"
#include "codes/FieldNumbering.h"
#include "codes/HonestFiles.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"

namespace daduz::testing {

inline const std::string kGtin = "04600000000008";
inline const std::string kOrganisation = "1234567894";
inline const std::string kCounter = "0c0a7e2e-5d1b-4b8e-9a51-3f5e2b7d9c11";

// Code n of the product: a serial of 13 characters and a short check part.
inline std::string NumberedCode(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + kGtin + "21" + serial + "\x1D" + "93" + "dGVz";
}

// A label with a marking-code matrix and a counter (start 1, step 5); `matrix` replaces the
// matrix's value (a written-in code).
inline JsonValue NumberedLabel(const std::string& matrix = "{КМ}", bool field = true) {
    const std::string value = JsonWriter::Compact(JsonValue::String(matrix));
    return JsonReader::Parse(
        "{\"id\":\"label\",\"elements\":[{\"id\":\"e1\",\"kind\":\"gs1DataMatrix\","
        "\"barcodeValue\":" + value + "},{\"id\":\"t\",\"kind\":\"text\",\"text\":\"{N}\"}],"
        "\"variables\":[{\"kind\":\"counter\",\"id\":\"" + kCounter + "\",\"name\":\"N\","
        "\"start\":1,\"step\":5,\"digits\":1}" +
        std::string(field ? ",{\"kind\":\"honestSign\",\"id\":\"v1\",\"name\":\"КМ\",\"gtin\":\"" +
                                kGtin + "\"}"
                          : "") +
        "]}");
}

inline std::string MatrixOf(const JsonValue& baked) {
    return ValueRules::S((*baked.Find("elements"))[0], "barcodeValue");
}

class NumberingTest : public CodeProfileTest {
  protected:
    // The default store with codes 1 .. n of the product, the organisation selected.
    static HonestCodeStore Loaded(int n) {
        HonestCodeStore store;
        store.SelectOrganisation(kOrganisation);
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back(NumberedCode(i));
        store.Import("codes.txt", lines,
                     HonestFiles::Source("codes.txt", kOrganisation, "/tmp/codes.txt"));
        return store;
    }
    static FieldNumbering Run() {
        return FieldNumbering(FieldCounterStore::Default(), HonestCodeStore());
    }
};

}  // namespace daduz::testing
