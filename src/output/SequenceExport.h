#pragma once

#include <string>

#include "core/base/Task.h"

namespace daduz {

class IOutputOwner;

// The command "barcode-sequence": the selected barcode of the open label written once for
// every value of a numeric series, one 300 dpi PNG a value, into a folder the user picks;
// marking codes among the values are accounted like printed ones.
class SequenceExport {
  public:
    static constexpr const char* kFormId = "barcode-sequence";
    static constexpr const char* kTitle = "Последовательность штрихкодов";
    static constexpr const char* kProgressId = "sequence-progress";
    static constexpr const char* kNoBarcode =
        "Выберите штрихкод на этикетке и повторите экспорт последовательности.";

    // The form's fields in order: name and caption.
    static const std::vector<std::pair<std::string, std::string>>& Fields();

    // The whole command. Ends quietly on a cancelled form, panel or question and with the
    // cancelled text on the status line; fails with the command's messages otherwise.
    static Task<void> Run(IOutputOwner& owner);
};

}  // namespace daduz
