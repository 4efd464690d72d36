#include "integrations/base/IntegrationKeys.h"

#include <ostream>

#include "core/base/TextForms.h"

namespace daduz {

std::string IntegrationKeys::operator[](std::string_view field) const {
    const auto it = values_.find(std::string(field));
    return it == values_.end() ? std::string() : TextForms::TrimWhiteSpace(it->second);
}

bool IntegrationKeys::HasControlCharacter(std::string_view value) {
    const std::string trimmed = TextForms::TrimWhiteSpace(std::string(value));
    for (const char c : trimmed) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

std::ostream& operator<<(std::ostream& out, const IntegrationKeys&) {
    return out << IntegrationKeys::kHidden;
}

void PrintTo(const IntegrationKeys& keys, std::ostream* out) { *out << keys; }

}  // namespace daduz
