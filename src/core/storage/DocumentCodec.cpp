#include "core/storage/DocumentCodec.h"

#include "core/document/DocumentCompat.h"
#include "core/json/StrictJson.h"
#include "core/storage/DocumentsHost.h"

namespace daduz {

namespace {
thread_local std::vector<std::string> lastStripped;
}  // namespace

JsonValue DocumentCodec::Read(std::string_view bytes) {
    JsonValue document = StrictJson::ParseDocument(bytes);
    lastStripped = DocumentCompat::Strip(document);
    DocumentsHost::ValidateDocument(document);
    return document;
}

const std::vector<std::string>& DocumentCodec::LastStripped() {
    return lastStripped;
}

}  // namespace daduz
