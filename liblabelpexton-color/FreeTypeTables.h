#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include "SfntAssembly.h"

namespace labelpexton {

// The tables of one open FreeType face, as FreeType's own table directory lists them.
class FreeTypeTables final : public SfntAssembly::Source {
  public:
    explicit FreeTypeTables(FT_Face face) : face_(face) {}
    uint32_t Count() override;
    std::optional<SfntAssembly::TableInfo> Info(uint32_t index) override;
    bool Load(uint32_t tag, uint8_t* out, uint64_t length) override;

  private:
    FT_Face face_;
};

}  // namespace labelpexton
