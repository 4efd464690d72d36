#pragma once

#include <string>

namespace daduz {

// The system's reason for a failed call, in Russian: the program runs under whatever locale
// the session has (often C), and an English "Permission denied" inside a Russian message
// reads as a fault of its own. Reasons the table lacks keep the system's text.
class SystemErrors {
  public:
    static std::string Text(int err);
};

}  // namespace daduz
