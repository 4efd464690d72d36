/*
 * Lets SfntAssembly read a FreeType face's tables through the borrowed face_, which must stay open
 * as long as this object is used.
 */
#include "FreeTypeTables.h"

#include FT_TRUETYPE_TABLES_H

namespace labelpexton {

uint32_t FreeTypeTables::Count() {
    FT_ULong count = 0;
    if (FT_Sfnt_Table_Info(face_, 0, nullptr, &count) != 0 || count > 0xFFFFFFFFu) {
        return 0;
    }
    return static_cast<uint32_t>(count);
}

std::optional<SfntAssembly::TableInfo> FreeTypeTables::Info(uint32_t index) {
    FT_ULong tag = 0, length = 0;
    if (FT_Sfnt_Table_Info(face_, index, &tag, &length) != 0 || tag > 0xFFFFFFFFu) {
        return std::nullopt;
    }
    return SfntAssembly::TableInfo{static_cast<uint32_t>(tag), length};
}

bool FreeTypeTables::Load(uint32_t tag, uint8_t* out, uint64_t length) {
    // With n at 0 FreeType reports the table's size instead of copying; Assemble never loads an
    // empty table.
    FT_ULong n = length;
    return FT_Load_Sfnt_Table(face_, tag, 0, out, &n) == 0 && n == length;
}

}  // namespace labelpexton
