#pragma once

#include <string>
#include <string_view>

namespace labelpexton {

// The little JSON the library writes: strings and numbers of its reports.
class JsonText {
  public:
    // A JSON string: quotes, backslashes and control characters escaped; a byte sequence
    // that is not UTF-8 becomes U+FFFD, so every reader takes the text.
    static std::string Quote(std::string_view text);
    // The shortest text that reads back as the same double; finite values only.
    static std::string Number(double value);
};

}  // namespace labelpexton
