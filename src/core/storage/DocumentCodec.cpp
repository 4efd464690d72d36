/*
 * Turns label bytes into a validated tree and back. Reading parses, strips, then validates, and
 * keeps the strip's notes per thread; writing validates and measures before it builds any text.
 */
#include "core/storage/DocumentCodec.h"

#include "core/base/Errors.h"
#include "core/document/DocumentCompat.h"
#include "core/json/JsonLength.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentsHost.h"

namespace daduz {

namespace {
thread_local std::vector<std::string> lastStripped;
}  // namespace

JsonValue DocumentCodec::Read(std::string_view bytes) {
    JsonValue document = StrictJson::ParseDocument(bytes);
    // Kept before validation, so the notes are there even when validation throws.
    lastStripped = DocumentCompat::Strip(document);
    DocumentsHost::ValidateDocument(document);
    return document;
}

const std::vector<std::string>& DocumentCodec::LastStripped() {
    return lastStripped;
}

std::string DocumentCodec::Write(const JsonValue& document) {
    // Keeps the saving limit from outgrowing the parser's default one.
    static_assert(kLimit <= StrictJson::kDefaultLimit);
    DocumentsHost::ValidateDocument(document);
    if (JsonLength::Indented(document) > kLimit)
        throw PraloError("OUTPUT_LIMIT", "");
    return ValueRules::WriteDocument(document);
}

}  // namespace daduz
