/*
 * Hands out shared serializer entries, each made when first asked for and then returned by
 * reference for the rest of the program's run. The named accessors differ only in their type,
 * except StrictRecents, which keeps an entry of its own.
 */
#include "settings/HostJson.h"

namespace daduz {

namespace {
template <class T>
const HostJsonEntry<T>& DefaultEntry() {
    static const HostJsonEntry<T> entry(HostJsonOptions::Default());
    return entry;
}
}  // namespace

const HostJsonEntry<SettingsRow>& HostJson::SettingsRow() {
    // The daduz:: prefix is needed: inside HostJson the bare name means this function, not the
    // record type.
    return DefaultEntry<daduz::SettingsRow>();
}

const HostJsonEntry<PanelLayoutRow>& HostJson::PanelLayoutRow() {
    return DefaultEntry<daduz::PanelLayoutRow>();
}

const HostJsonEntry<TemplateSignatureRow>& HostJson::TemplateSignatureRow() {
    return DefaultEntry<daduz::TemplateSignatureRow>();
}

const HostJsonEntry<NodeMap>& HostJson::NodeMap() {
    return DefaultEntry<daduz::NodeMap>();
}

const HostJsonEntry<PrintSheetOptions>& HostJson::PrintSheetOptions() {
    return DefaultEntry<daduz::PrintSheetOptions>();
}

const HostJsonEntry<PageMap>& HostJson::PageMap() {
    return DefaultEntry<daduz::PageMap>();
}

const HostJsonEntry<AutoPrintResult>& HostJson::AutoPrintResult() {
    return DefaultEntry<daduz::AutoPrintResult>();
}

const HostJsonEntry<Recents>& HostJson::Recents() {
    return DefaultEntry<daduz::Recents>();
}

const HostJsonEntry<Recents>& HostJson::StrictRecents() {
    // DefaultEntry is told apart by type alone, so the strict options need a separate static.
    static const HostJsonEntry<daduz::Recents> entry(HostJsonOptions::Strict());
    return entry;
}

const HostJsonEntry<DictionaryStringDouble>& HostJson::DictionaryStringDouble() {
    return DefaultEntry<daduz::DictionaryStringDouble>();
}

}  // namespace daduz
