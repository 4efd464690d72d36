#pragma once

#include "core/document/AuthoringValues.h"

namespace daduz {

// The editability rule as the user-interface code asks for it.
class AuthoringData {
  public:
    static bool Editable(const JsonValue& element) { return AuthoringValues::Editable(element); }
};

}  // namespace daduz
