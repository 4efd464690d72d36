/*
 * Maps a print state to its constant text; a value outside the enumerators gives an empty view.
 */
#include "print/jobs/DaduzPrintOutcome.h"

namespace daduz {

std::string_view Name(DaduzPrintState state) {
    switch (state) {
        case DaduzPrintState::Prepared:
            return "Prepared";
        case DaduzPrintState::Submitted:
            return "Submitted";
        case DaduzPrintState::DeliveryUnknown:
            return "DeliveryUnknown";
        case DaduzPrintState::Refused:
            return "Refused";
    }
    return {};
}

}  // namespace daduz
