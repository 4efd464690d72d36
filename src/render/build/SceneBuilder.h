#pragma once

#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/build/SceneConstruction.h"
#include "render/scene/Scene.h"
#include "render/text/TextShaper.h"

namespace daduz {

// The one entry through which a label document becomes the scene it shows and prints:
// the print moment, the counters' next numbers and fitted texts are filled into a copy,
// then the scene is constructed. The caller's document is never changed.
//
// A builder that builds again (the labels of a run) keeps, from its second build on, the
// shapes and barcodes it drew (SceneElementCache) and the caller's document it last
// validated, so what did not change is not made or checked again; the scenes are exactly
// those of fresh builds. Copies of a builder share these; it may be used from several
// threads.
class SceneBuilder {
  public:
    // The number a counter variable shows next. The program passes the field counter
    // store's (src/codes: FieldCounterNumbers); a builder without one shows each
    // counter's start.
    using Counters = DocumentFields::CounterSupplier;

    explicit SceneBuilder(Counters counters = nullptr);

    Scene Build(const JsonValue& document, TextShaper* shaper,
                const SceneConstruction::Progress& progress = nullptr,
                ITextBudget* budget = nullptr) const;

    // The same for a document the caller has checked against the document's rules (an
    // editor preview whose changes it checked member by member), with the length of its
    // compact text: not validated again.
    Scene BuildChecked(const JsonValue& document, TextShaper* shaper, size_t length) const;

    // Scene construction of a document that already carries its print-time values.
    static Scene Compose(const JsonValue& document, TextShaper* shaper,
                         const SceneConstruction::Progress& progress = nullptr,
                         ITextBudget* budget = nullptr);

    // A fresh 128 MiB budget per call.
    static std::unique_ptr<ITextBudget> NewBudget();

  private:
    struct Memory;  // what builds keep for the next ones, defined in SceneBuilder.cpp

    static Scene Compose(const JsonValue& document, TextShaper* shaper,
                         const SceneConstruction::Progress& progress, ITextBudget* budget,
                         SceneElementCache* elements, std::optional<size_t> checkedLength);
    // `checkedLength`: the caller's document is valid and this long (BuildChecked).
    Scene Build(const JsonValue& document, TextShaper* shaper,
                const SceneConstruction::Progress& progress, ITextBudget* budget,
                std::optional<size_t> checkedLength) const;

    Counters counters_;
    std::shared_ptr<Memory> memory_;
};

}  // namespace daduz
