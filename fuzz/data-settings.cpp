// Hostile bytes as live-tables.json or table-columns.json: parsing and the files' checks may
// refuse, never crash; an accepted document answers every lookup.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string_view>

#include "core/json/Json.h"
#include "core/storage/PrivateValueParser.h"
#include "data/HiddenColumns.h"
#include "data/LiveTables.h"

// The first byte is no part of the document: its lowest bit picks the checker, so 0x01 sends the
// rest to LiveTables and 0x02 to HiddenColumns. Both lookups use Find's result without a null
// test, so a document that Validate accepts must hold the member. A failed check traps, which the
// catch cannot swallow as it does a refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const daduz::JsonValue document = daduz::PrivateValueParser::Parse(bytes);
        if (data[0] & 1) {
            daduz::LiveTables::Validate(document);
            if (!document.Find("tables")->IsObject())
                __builtin_trap();
        } else {
            daduz::HiddenColumns::Validate(document);
            for (const daduz::JsonMember& entry : document.Find("hidden")->Members())
                for (const daduz::JsonValue& name : entry.second.Items())
                    if (!name.IsString())
                        __builtin_trap();
        }
    } catch (const std::exception&) {
    }
    return 0;
}
