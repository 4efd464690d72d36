/*
 * Reads a label document in three steps, parse, strip and validate, and keeps the strip's notes
 * per thread.
 */
#include "core/DocumentCodec.h"

#include "core/DocumentCompat.h"
#include "core/DocumentsHost.h"
#include "core/StrictJson.h"

namespace daduz {

namespace {
thread_local std::vector<std::string> lastStripped;
}  // namespace

JsonValue DocumentCodec::Read(std::string_view bytes) {
    JsonValue document = StrictJson::ParseDocument(bytes);
    // Stripping comes first because the validator must see the document without the removed parts.
    lastStripped = DocumentCompat::Strip(document);
    DocumentsHost::ValidateDocument(document);
    return document;
}

const std::vector<std::string>& DocumentCodec::LastStripped() {
    return lastStripped;
}

}  // namespace daduz
