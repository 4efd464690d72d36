/*
 * Pages through the product list, works out a type key for each product and asks the connector
 * once for the characteristic names of those keys. Only then does it turn the kept trees into
 * rows, one per barcode, since a name can't be resolved while the pages are still arriving. Rows
 * of one product share a single property map.
 */
#pragma once
// Ozon's products loaded the plain way, holding every product's JSON tree until the
// names of the characteristics come: the connector keeps only what the result needs, page
// by page, and must give the same (the tests compare both; the benchmark their memory).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/OzonConnector.h"

namespace daduz::testing {

inline std::vector<IntegrationProduct> LoadHoldingTrees(OzonConnector& ozon,
                                                        const IntegrationKeys& keys) {
    std::vector<JsonValue> raw;
    std::string lastId;
    for (int page = 0; page < 200; ++page) {
        const JsonValue answer = OzonConnector::Post(
            keys, "/v4/product/info/attributes",
            JsonReader::Parse(R"({"filter":{"visibility":"ALL"},"limit":1000,"last_id":)" +
                              JsonWriter::Compact(JsonValue::String(lastId)) + "}"),
            {});
        const JsonValue::Array& result = IntegrationHttp::Array(answer.Find("result"));
        for (const JsonValue& product : result) {
            if (!product.IsNull()) {
                // The copy is needed because the answer, which owns this array, is destroyed at
                // the end of each pass.
                raw.push_back(product);
            }
        }
        lastId = IntegrationHttp::Text(answer.Find("last_id"));
        // Nulls count towards the page size here, so a full page with a null in it still leads to
        // the next page.
        if (result.size() < 1000 || lastId.empty()) {
            break;
        }
    }
    std::vector<std::string> types;
    for (const JsonValue& product : raw) {
        types.push_back(OzonConnector::TypeKey(product));
    }
    const OzonConnector::NameMaps names = ozon.AttributeNames(keys, types, {});
    std::vector<IntegrationProduct> out;
    for (const JsonValue& product : raw) {
        auto properties = std::make_shared<std::map<std::string, std::string>>();
        std::vector<std::string> order;
        for (const JsonValue& attribute : MarketJson::Array(&product, "attributes")) {
            const std::string id = MarketJson::Text(&attribute, "id");
            std::vector<std::string> values;
            for (const JsonValue& value : MarketJson::Array(&attribute, "values")) {
                values.push_back(MarketJson::Text(&value, "value"));
            }
            const std::string joined = MarketJson::Join(values, ", ");
            if (id.empty() || joined.empty()) {
                continue;
            }
            const auto type = names.find(OzonConnector::TypeKey(product));
            // An id without a known name keeps its value: id 85 becomes "Характеристика 85".
            std::string name = "Характеристика " + id;
            if (type != names.end() && type->second.count(id)) {
                name = type->second.at(id);
            }
            // The map sorts by name, so order remembers first appearance for the colour search. A
            // repeated name keeps its first place but takes the last value.
            if (!properties->count(name)) {
                order.push_back(name);
            }
            (*properties)[name] = MarketJson::Cut(joined);
        }
        std::string color;
        // The outer loop runs over the wanted names, so "Цвет" wins even when "Цвет товара" comes
        // earlier in the product.
        for (const char* wanted : {"Цвет", "Цвет товара"}) {
            for (const std::string& name : order) {
                if (color.empty() && MarketJson::EqualsIgnoreCase(name, wanted)) {
                    color = properties->at(name);
                }
            }
        }
        std::vector<std::string> barcodes;
        for (const JsonValue& barcode : MarketJson::Array(&product, "barcodes")) {
            if (!IntegrationHttp::Text(&barcode).empty()) {
                barcodes.push_back(IntegrationHttp::Text(&barcode));
            }
        }
        // An empty barcode stands in for none, so the product still gives one row.
        if (barcodes.empty()) {
            barcodes.emplace_back();
        }
        for (const std::string& barcode : barcodes) {
            out.push_back({"Ozon", MarketJson::Text(&product, "offer_id"),
                           MarketJson::Text(&product, "name"), "", color, barcode, properties});
        }
    }
    return out;
}

}  // namespace daduz::testing
