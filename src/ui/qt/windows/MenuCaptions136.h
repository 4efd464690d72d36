#pragma once

#include <string_view>

namespace daduz {

class UDaduz;
class UiBuilder;

// Menu row captions that follow the interface language (the builder leaves row captions
// unbound).
class MenuCaptions136 {
  public:
    static UDaduz* Daduz(UiBuilder& builder, std::string_view id, std::string_view text);
};

}  // namespace daduz
