#pragma once

#include <stdexcept>
#include <string>

namespace daduz {

// Use of a handle after it was released: a programming fault, never shown to users.
class ObjectDisposedError : public std::logic_error {
public:
    explicit ObjectDisposedError(const std::string& objectName)
        : std::logic_error("Cannot access a disposed object. Object name: '" + objectName + "'."),
          objectName_(objectName) {}
    const std::string& ObjectName() const noexcept { return objectName_; }

private:
    std::string objectName_;
};

}  // namespace daduz
