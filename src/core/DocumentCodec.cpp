#include "core/DocumentCodec.h"

#include <memory>
#include <mutex>

#include "core/DocumentsHost.h"
#include "core/StrictJson.h"

namespace daduz {

namespace {

thread_local std::vector<std::string> lastStripped;

std::mutex& StripLock() {
    static std::mutex lock;
    return lock;
}

std::shared_ptr<const DocumentCodec::CompatibilityStrip>& InstalledStrip() {
    static std::shared_ptr<const DocumentCodec::CompatibilityStrip> strip;
    return strip;
}

}  // namespace

JsonValue DocumentCodec::Read(std::string_view bytes) {
    JsonValue document = StrictJson::ParseDocument(bytes);
    std::shared_ptr<const CompatibilityStrip> strip;
    {
        std::lock_guard<std::mutex> guard(StripLock());
        strip = InstalledStrip();
    }
    lastStripped = strip && *strip ? (*strip)(document) : std::vector<std::string>{};
    DocumentsHost::ValidateDocument(document);
    return document;
}

const std::vector<std::string>& DocumentCodec::LastStripped() { return lastStripped; }

void DocumentCodec::InstallStrip(CompatibilityStrip strip) {
    std::lock_guard<std::mutex> guard(StripLock());
    InstalledStrip() = std::make_shared<const CompatibilityStrip>(std::move(strip));
}

}  // namespace daduz
