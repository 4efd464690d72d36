#pragma once

#include <string>
#include <string_view>

namespace daduz {

// The marking-code store of runtime/profile/honest-codes.json. So far only the identity
// it keeps codes under is here: the store itself comes later.
class HonestCodeStore {
  public:
    // GTIN + "/" + serial, the key of one code in every store, job file and reprint record:
    // a 29-character pack code without GS gives its first 14 and next 7 characters; a text
    // of the form "01" GTIN "21" serial [GS ...] its GTIN and serial; a code the lenient
    // rules read in another form (bracketed, with the "]d2" prefix) the key they read;
    // anything else is its own key. Characters are UTF-16 code units.
    static std::string StoredKey(std::string_view code);
};

}  // namespace daduz
