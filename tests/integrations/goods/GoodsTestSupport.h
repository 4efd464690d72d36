/*
 * Builds cards and product keys in one short call each, so that the goods tests can write their
 * input and the expected keys in the same terms.
 */
#pragma once
// Product cards as the connectors hand them over, for the goods tests.
#include <map>
#include <memory>
#include <string>

#include "integrations/base/IntegrationRecords.h"

namespace daduz::testing {

inline IntegrationProduct Card(std::string article, std::string size, std::string barcode,
                               std::map<std::string, std::string> properties = {},
                               std::string title = "Товар") {
    IntegrationProduct card;
    card.Service = "Ozon";
    card.Article = std::move(article);
    card.Title = std::move(title);
    card.Size = std::move(size);
    card.Barcode = std::move(barcode);
    // Without characteristics the pointer stays null instead of pointing to an empty map.
    if (!properties.empty())
        card.Properties = std::make_shared<const std::map<std::string, std::string>>(std::move(properties));
    return card;
}

// A product key.
inline std::string K(const std::string& article, const std::string& size = "") {
    return article + '\x1F' + size;
}

}  // namespace daduz::testing
