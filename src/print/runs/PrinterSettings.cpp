/*
 * Finds and replaces printer profiles by queue name, scanning the list from the front.
 */
#include "print/runs/PrinterSettings.h"

namespace daduz {

const DaduzPrinterProfile* PrinterSettings::Find(std::string_view queue) const {
    for (const Entry& entry : Profiles) {
        if (entry.first == queue) {
            // Points into Profiles: a later Set that appends may reallocate the vector and
            // invalidate it.
            return &entry.second;
        }
    }
    return nullptr;
}

void PrinterSettings::Set(const std::string& queue, const DaduzPrinterProfile& profile) {
    for (Entry& entry : Profiles) {
        if (entry.first == queue) {
            entry.second = profile;
            return;
        }
    }
    Profiles.emplace_back(queue, profile);
}

}  // namespace daduz
