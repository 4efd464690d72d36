/*
 * Holds the outcome of an automatic print and ties it to the JSON record code. The constructor
 * moves its texts into the fields; after that equality, hash and text form all go through one
 * member table, so a field left out of that table would not count in any of them.
 */
#include "settings/AutoPrintResult.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

AutoPrintResult::AutoPrintResult(int32_t Code, std::optional<std::string> Message, int32_t Labels,
                                 bool Interrupted, std::optional<std::string> Input,
                                 std::optional<std::string> RequestedInput, int32_t Through,
                                 bool Uncertain)
    : Code_(Code),
      Message_(std::move(Message)),
      Labels_(Labels),
      Interrupted_(Interrupted),
      Input_(std::move(Input)),
      RequestedInput_(std::move(RequestedInput)),
      Through_(Through),
      Uncertain_(Uncertain) {}

const HostJsonRecordEntry<AutoPrintResult>& HostJsonShape<AutoPrintResult>::Entry() {
    // Built on the first call and shared by later ones. The four Default values repeat the
    // constructor's default arguments (0, false, 0, false), so a change to one belongs in both
    // places.
    static const auto entry = HostJsonRecordOf<AutoPrintResult>(
        "AutoPrintResult", HostJsonMember("Code", &AutoPrintResult::Code),
        HostJsonMember("Message", &AutoPrintResult::Message),
        HostJsonMember("Labels", &AutoPrintResult::Labels).Default(0),
        HostJsonMember("Interrupted", &AutoPrintResult::Interrupted).Default(false),
        HostJsonMember("Input", &AutoPrintResult::Input),
        HostJsonMember("RequestedInput", &AutoPrintResult::RequestedInput),
        HostJsonMember("Through", &AutoPrintResult::Through).Default(0),
        HostJsonMember("Uncertain", &AutoPrintResult::Uncertain).Default(false));
    return entry;
}

bool operator==(const AutoPrintResult& a, const AutoPrintResult& b) {
    return HostJsonShape<AutoPrintResult>::Entry().Same(a, b);
}

size_t AutoPrintResult::Hash() const {
    // Uses the same table as operator==, which keeps equality and hash on the same members.
    return HostJsonShape<AutoPrintResult>::Entry().Hash(*this);
}

std::string AutoPrintResult::ToString() const {
    std::string out;
    HostJsonShape<AutoPrintResult>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
