#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/document/ElementKinds.h"
#include "core/json/Json.h"

namespace daduz {

// The label document's element kinds and its validation: one fixed walk that accepts
// exactly the documents the program writes and refuses everything else with the first
// problem found (PraloError), always in the same order so a bad file always gives the
// same code and field. Validation never changes the document.
class DocumentValues {
  public:
    // The element kinds (the barcode kinds in their stable order); other code tests
    // "is a barcode" against them.
    static constexpr const auto& BarcodeKinds = ElementKinds::BarcodeKinds;
    static constexpr const auto& PlainKinds = ElementKinds::PlainKinds;

    static bool IsBarcodeKind(std::string_view kind) { return ElementKinds::IsBarcodeKind(kind); }
    // A barcode kind or one of the plain kinds.
    static bool IsKnownKind(std::string_view kind) { return ElementKinds::IsKnownKind(kind); }
    // The two-dimensional symbols: qr, qrMicro, dataMatrix, gs1DataMatrix, pdf417, aztec.
    static bool Matrix(std::string_view kind) { return ElementKinds::Matrix(kind); }

    // Receives each "image" element once its own checks passed (and the background
    // picture as a stand-alone image object); refuses by throwing.
    using MediaCheck = std::function<void(const JsonValue& image)>;

    static constexpr size_t kMaxElements = 10'000;
    static constexpr size_t kMaxGuides = 1000;
    static constexpr size_t kMaxBase64 = 25'165'824;
    static constexpr size_t kMaxCompactBytes = 67'108'864;
    // An element's limits: its place either way from the label's origin and its size (mm),
    // its font size (pt), line spacing and line width (mm). Past any the label is refused
    // ("limit").
    static constexpr double kMaxPlaceMM = 10'000;
    static constexpr double kMaxFontSizePt = 1000;
    static constexpr double kMaxLineSpacing = 1000;
    static constexpr double kMaxLineWidthMM = 1000;

    // The whole check; `media` must be given (std::invalid_argument otherwise).
    static void Validate(const JsonValue& document, const MediaCheck& media);
    // The same, giving the length of the document's compact JSON text it measured. With
    // `checked`, a document that passed this check, its elements of the same text are not
    // checked one by one again: an edit of one object of thousands checks that one; with
    // `checkedLength`, the length of its compact text, the document is measured where the
    // two differ.
    static size_t ValidateMeasured(const JsonValue& document, const MediaCheck& media,
                                   const JsonValue* checked = nullptr,
                                   std::optional<size_t> checkedLength = std::nullopt);

    // How an element differs from an earlier state of it: not at all (the same members in
    // the same order and of the same text), in its place on the label only (xMM, yMM: a
    // move), or otherwise (also when either is not an object).
    enum class Change { Same, Moved, Other };
    static Change ElementChange(const JsonValue& before, const JsonValue& after);

    // Schema check of one object against a section of the installed definitions: every
    // required name present and not null, no unknown name, template kinds respected.
    static void Object(const JsonValue& object, std::string_view section,
                       std::initializer_list<std::string_view> extra = {});
    // Optional and absent/null: nothing. Otherwise a finite number in [minimum, maximum].
    static double Numeric(const JsonValue& object, std::string_view key, bool optional,
                          double minimum, double maximum);
    // An object of exactly "r", "g", "b", "a", each from 0 to 1.
    static void Color(const JsonValue& value, std::string_view path);
    // Root members that the document model adds to the "document" section by itself.
    static void AllowFields(std::vector<std::string>& allowed,
                            std::set<std::string, std::less<>>& optional);
    // INVALID_DOCUMENT with the field.
    [[noreturn]] static void Fail(std::string field);
};

}  // namespace daduz
