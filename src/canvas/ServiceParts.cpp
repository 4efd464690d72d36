#include "canvas/ServiceParts.h"

#include <exception>

#include "core/document/MediaRules.h"

namespace daduz {

uint32_t ContextFreeParts::GuideColor(const JsonValue* document) {
    if (document == nullptr || !document->IsObject()) {
        return kGuideColor;
    }
    try {
        return MediaRules::Color(*document, "guideColor", kGuideColor) | 0xFF000000u;
    } catch (const std::exception&) {
        return kGuideColor;  // a colour the document rules would refuse draws in the default
    }
}

uint32_t ContextFreeParts::ServiceBrush(std::string_view part) const {
    return part == "guide" || part == "smart" ? GuideColor(document_) : kMarkColor;
}

}  // namespace daduz
