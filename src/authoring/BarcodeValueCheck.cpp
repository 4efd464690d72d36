/*
 * Tests a barcode value by encoding it and returns either a problem text or the element to keep
 * and the one to show. `Of` takes a literal value and `OfBound` a value that stands for a
 * variable; both work on copies of the snapshot and share `Encodes`. `Bound` comes first in the
 * bound case, since it builds the Binding that `OfBound` needs. `SetCounterStart` is the one
 * method that writes into a tree given by the caller.
 */
#include "authoring/BarcodeValueCheck.h"

#include "barcode/BarcodeRules.h"
#include "barcode/Gs1ElementStrings.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/document/FieldRecords.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"

namespace daduz {

namespace {

// Encodes `preview` as shown and frames it; the problem when it does not encode.
std::optional<std::string> Encodes(JsonValue& preview) {
    // Only an encoding error with text in its `Field` supplies its own message; the other errors
    // caught here fall out of the handlers to the general message below. On success `preview` has
    // been through `CustomFrame`, so the caller gets it back changed.
    try {
        const std::optional<JsonValue> shown = BarcodePolicy::Shown(preview);
        (void)BarcodeRules::Encode(shown ? *shown : preview);
        BarcodePolicy::CustomFrame(preview);
        return std::nullopt;
    } catch (const PraloError& e) {
        if (e.Code() == "BARCODE_ENCODING" && !e.Field().empty())
            return e.Field();
    } catch (const std::exception&) {
    }
    return TextForms::ReplaceAll("Значение не соответствует типу штрихкода “{0}”.", "{0}",
                                 BarcodePolicy::Title(ValueRules::S(preview, "kind")));
}

}  // namespace

BarcodeValueCheck::Result BarcodeValueCheck::Of(const JsonValue& snapshot, const std::string& value) {
    Result result;
    // The parts do not depend on the encoding below, so they can be set together with a Problem.
    if (ValueRules::S(snapshot, "kind") == "gs1DataMatrix") {
        try {
            result.Parts = Gs1ElementStrings::Readable(value);
        } catch (const std::exception&) {
            // Not a GS1 element string (yet): the parts line stays hidden.
        }
    }
    JsonValue candidate = snapshot;
    candidate.Set("barcodeValue", JsonValue::String(value));
    result.Problem = Encodes(candidate);
    if (!result.Problem) {
        // The copy for the preview has to come before the move, which gives `candidate` away.
        result.Preview = candidate;
        result.Candidate = std::move(candidate);
    }
    return result;
}

BarcodeValueCheck::Result BarcodeValueCheck::OfBound(const JsonValue& snapshot,
                                                     const Binding& binding,
                                                     std::string_view counterText) {
    Result result;
    JsonValue preview = snapshot;
    if (binding.Counter) {
        const std::optional<int64_t> number = CounterNumber(counterText);
        if (!number) {
            result.Problem = "Номер счётчика — только цифры.";
            return result;
        }
        preview.Set("barcodeValue",
                    JsonValue::String(DocumentFields::CounterText(binding.Variable, *number)));
    } else {
        preview.Set("barcodeValue", JsonValue::String(binding.Sample));
    }
    result.Problem = Encodes(preview);
    if (!result.Problem) {
        result.Preview = std::move(preview);
        // Only the preview took the sample value and went through `CustomFrame`; the candidate is
        // the snapshot exactly as passed in.
        result.Candidate = snapshot;  // the token stays
    }
    return result;
}

std::optional<BarcodeValueCheck::Binding> BarcodeValueCheck::Bound(
    const JsonValue& document, std::string_view value, const PrintMoment& moment,
    const DocumentFields::CounterSupplier& counters) {
    for (const JsonValue* variable : DocumentFields::List(document)) {
        if (DocumentFields::IsColumn(*variable) || DocumentFields::IsHonestSign(*variable))
            continue;
        const std::string name = ValueRules::S(*variable, "name");
        if (name.empty() || DocumentFields::Token(name) != value)
            continue;
        Binding binding{*variable, name, DocumentFields::IsCounter(*variable), "", 0};
        // The values are worked out only after a match, and for the whole document; a name absent
        // from them leaves the sample empty.
        const DocumentFields::ValueMap values = DocumentFields::Values(document, moment, counters);
        if (auto found = values.find(name); found != values.end())
            binding.Sample = found->second;
        if (binding.Counter)
            binding.Shown = counters ? counters(*variable) : DocumentFields::Start(*variable);
        return binding;
    }
    return std::nullopt;
}

std::optional<int64_t> BarcodeValueCheck::CounterNumber(std::string_view text) {
    // At most twelve digits keep the number below 10^12, well inside int64_t, so the loop needs no
    // overflow check. Leading zeros vanish: "0042" gives 42.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    int64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

std::optional<std::string> BarcodeValueCheck::CounterBackQuestion(const JsonValue& variable,
                                                                  int64_t number, int64_t current) {
    return FieldRecords::CounterBackQuestion(variable, number, current);
}

bool BarcodeValueCheck::SetCounterStart(JsonValue& tree, std::string_view variableId,
                                        int64_t number) {
    JsonValue* variables = tree.Find("variables");
    if (!variables || !variables->IsArray())
        return false;
    for (JsonValue& variable : variables->Items()) {
        // Entries that are not objects are passed over. The variable's kind is not looked at, so
        // the caller must pass the id of a counter.
        const JsonValue* id = variable.IsObject() ? variable.Find("id") : nullptr;
        if (id && id->IsString() && id->AsString() == variableId) {
            variable.Set("start", JsonValue::Integer(number));
            return true;
        }
    }
    return false;
}

}  // namespace daduz
