#include "output/PreparedLabels.h"

#include <algorithm>
#include <unordered_map>

#include "core/document/DocumentFields.h"
#include "codes/FieldNumbering.h"

namespace daduz {

JsonValue PreparedLabels::Template(int32_t i) const {
    if (Make) {
        return Make(TemplateOf.at(size_t(i)));
    }
    return TemplateAt(i);
}

JsonValue PreparedLabels::Daduz(int32_t i) const {
    const std::map<std::string, int64_t>& take = Takes.at(size_t(i));
    if (Make) {
        const JsonValue made = Template(i);
        return take.empty() ? made : Numbering->Apply(made, take);
    }
    if (take.empty()) {
        return TemplateAt(i);
    }
    return Numbering->Apply(TemplateAt(i), take);
}

bool PreparedLabels::Referable(const JsonValue& document) {
    for (const JsonValue* field : DocumentFields::List(document)) {
        if (DocumentFields::IsHonestSign(*field)) {
            return false;
        }
    }
    const JsonValue* elements = document.IsObject() ? document.Find("elements") : nullptr;
    if (elements != nullptr && elements->IsArray()) {
        for (const JsonValue& element : elements->Items()) {
            const JsonValue* kind = element.IsObject() ? element.Find("kind") : nullptr;
            if (kind != nullptr && kind->IsString() &&
                (kind->AsString() == "dataMatrix" || kind->AsString() == "gs1DataMatrix")) {
                return false;
            }
        }
    }
    return !FieldNumbering::HasMarks(document);
}

std::shared_ptr<PreparedLabels> PreparedLabels::Referenced(
    std::vector<uint32_t> places, const std::vector<const JsonValue*>& numbered,
    std::function<JsonValue(uint32_t place)> make, std::shared_ptr<FieldNumbering> numbering,
    const PrintMoment& moment) {
    auto prepared = std::make_shared<PreparedLabels>();
    prepared->Numbering = std::move(numbering);
    prepared->Moment = moment;
    prepared->Make = std::move(make);
    prepared->TemplateOf = std::move(places);
    prepared->Takes.reserve(prepared->TemplateOf.size());
    for (const uint32_t place : prepared->TemplateOf) {
        prepared->Takes.push_back(prepared->Numbering->Take(*numbered.at(place)));
    }
    return prepared;
}

int64_t PreparedLabels::Handed(int64_t n, const std::string& id) const {
    const int64_t upto = std::clamp<int64_t>(n, 0, int64_t(Takes.size()));
    int64_t handed = 0;
    for (int64_t i = 0; i < upto; ++i) {
        if (Takes[size_t(i)].contains(id)) ++handed;
    }
    return handed;
}

std::shared_ptr<PreparedLabels> PreparedLabels::Prepare(
    const std::vector<const JsonValue*>& documents, std::shared_ptr<FieldNumbering> numbering,
    const PrintMoment& moment) {
    auto prepared = std::make_shared<PreparedLabels>();
    prepared->Numbering = std::move(numbering);
    prepared->Moment = moment;
    std::unordered_map<const JsonValue*, uint32_t> fixed;
    prepared->TemplateOf.reserve(documents.size());
    for (const JsonValue* document : documents) {
        const auto found = fixed.find(document);
        if (found != fixed.end()) {
            prepared->TemplateOf.push_back(found->second);
            continue;
        }
        std::optional<JsonValue> dated = DocumentFields::FixDates(*document, moment);
        const auto place = static_cast<uint32_t>(prepared->Templates.size());
        fixed.emplace(document, place);
        prepared->Templates.push_back(dated ? std::move(*dated) : *document);
        prepared->TemplateOf.push_back(place);
    }
    prepared->Takes.reserve(prepared->TemplateOf.size());
    for (const uint32_t place : prepared->TemplateOf) {
        prepared->Takes.push_back(prepared->Numbering->Take(prepared->Templates[place]));
    }
    return prepared;
}

std::vector<JsonValue> PreparedLabels::EveryTemplate() const {
    std::vector<JsonValue> every;
    every.reserve(TemplateOf.size());
    for (int32_t i = 0; i < Count(); ++i) {
        every.push_back(Template(i));
    }
    return every;
}

}  // namespace daduz
