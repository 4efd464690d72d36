#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace daduz {

// Bytes that are not a well-formed XML document, or that declare a document type. It is
// not an invalid-data error: start-up treats it as an unexpected failure, not a bad icon.
class SvgXmlError : public std::runtime_error {
  public:
    SvgXmlError(const std::string& message, size_t line, size_t column)
        : std::runtime_error(message), line_(line), column_(column) {}
    size_t Line() const noexcept { return line_; }
    size_t Column() const noexcept { return column_; }

  private:
    size_t line_;
    size_t column_;
};

}  // namespace daduz
