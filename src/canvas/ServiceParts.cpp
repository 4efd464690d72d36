/*
 * Answers what colour the canvas's editing marks take and whether they show. One set of parts uses
 * fixed colours and the document's own guide colour; the other passes each new question to the set
 * it wraps and keeps the answer.
 */
#include "canvas/ServiceParts.h"

#include <exception>

#include "core/document/MediaRules.h"

namespace daduz {

namespace {

// The answer kept under the question, asked only the first time.
template <class Kept, class Question, class Ask>
typename Kept::mapped_type Remember(Kept& kept, const Question& question, const Ask& ask) {
    if (const auto it = kept.find(question); it != kept.end()) {
        return it->second;
    }
    // Nothing is stored when ask throws, so the next call asks again. A string_view is looked up
    // without building a string; the owned key is made on a miss.
    const typename Kept::mapped_type answer = ask();
    kept.emplace(typename Kept::key_type(question), answer);
    return answer;
}

}  // namespace

uint32_t ContextFreeParts::GuideColor(const JsonValue* document) {
    if (document == nullptr || !document->IsObject()) {
        return kGuideColor;
    }
    try {
        // The OR forces full opacity: 0x002E7AF2 becomes 0xFF2E7AF2.
        return MediaRules::Color(*document, "guideColor", kGuideColor) | 0xFF000000u;
    } catch (const std::exception&) {
        return kGuideColor;  // a colour the document rules would refuse draws in the default
    }
}

uint32_t ContextFreeParts::ServiceBrush(std::string_view part) const {
    return part == "guide" || part == "smart" ? GuideColor(document_) : kMarkColor;
}

uint32_t RememberedParts::Paint(std::string_view part, std::string_view state) const {
    // The pair owns copies of both texts, because the key outlives the views.
    return Remember(paints_, std::pair<std::string, std::string>(part, state),
                    [&] { return parts_.Paint(part, state); });
}

bool RememberedParts::Visible(std::string_view part) const {
    return Remember(visible_, part, [&] { return parts_.Visible(part); });
}

uint32_t RememberedParts::ServiceBrush(std::string_view part) const {
    return Remember(brushes_, part, [&] { return parts_.ServiceBrush(part); });
}

}  // namespace daduz
