// Hostile bytes into the serializer context's record readers: a read may refuse with a
// JSON format error, never crash, throw anything else or hang, and what it reads must write
// back to a text that reads to the same text again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Errors.h"
#include "settings/HostJson.h"

using namespace daduz;

namespace {

template <class T>
void Probe(const HostJsonEntry<T>& entry, std::string_view bytes) {
    std::optional<T> value;
    try {
        value = entry.Read(bytes);
    } catch (const JsonFormatError&) {
        return;
    }
    if (!value) {
        return;
    }
    const std::string text = entry.ToText(*value);
    const std::optional<T> again = entry.Read(text);
    if (!again || entry.ToText(*again) != text) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Probe(HostJson::SettingsRow(), bytes);
    Probe(HostJson::PanelLayoutRow(), bytes);
    Probe(HostJson::TemplateSignatureRow(), bytes);
    Probe(HostJson::PrintSheetOptions(), bytes);
    Probe(HostJson::AutoPrintResult(), bytes);
    Probe(HostJson::Recents(), bytes);
    Probe(HostJson::StrictRecents(), bytes);
    Probe(HostJson::NodeMap(), bytes);
    Probe(HostJson::PageMap(), bytes);
    Probe(HostJson::DictionaryStringDouble(), bytes);
    Probe(HostJson::For<RecordingRow>(), bytes);
    Probe(HostJson::For<ColorLists>(), bytes);
    Probe(HostJson::For<DataMappings>(), bytes);
    return 0;
}
