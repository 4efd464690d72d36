#pragma once

#include <stdexcept>
#include <string>

namespace daduz {

// A released object was used again (a programming fault of the caller).
class ObjectDisposedError : public std::logic_error {
  public:
    explicit ObjectDisposedError(const std::string& objectName)
        : std::logic_error("Cannot access a disposed object.\nObject name: '" + objectName + "'."),
          objectName_(objectName) {}
    const std::string& ObjectName() const noexcept { return objectName_; }

  private:
    std::string objectName_;
};

}  // namespace daduz
