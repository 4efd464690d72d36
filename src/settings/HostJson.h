#pragma once

#include "settings/AutoPrintResult.h"
#include "settings/ColorList.h"
#include "settings/ColumnChoiceRow.h"
#include "settings/DataMappingRow.h"
#include "settings/FontChoice.h"
#include "settings/HostJsonCollections.h"
#include "settings/HostJsonEntry.h"
#include "settings/HostJsonOptions.h"
#include "settings/ImportScopeRow.h"
#include "settings/PanelLayoutRow.h"
#include "settings/PrintPagePlan.h"
#include "settings/PrintSheetOptions.h"
#include "settings/Recent.h"
#include "settings/RecordingRow.h"
#include "settings/SettingsRow.h"
#include "settings/SheetChoiceRow.h"
#include "settings/SoftwarePrintPlan.h"
#include "settings/Swatch.h"
#include "settings/TemplateSignatureRow.h"

namespace daduz {

// The serializer context: the one place where the JSON form of the records the program
// persists, exchanges or compares as text is fixed. Callers never assemble these records'
// JSON by hand; they take the type's entry and hand it the value.
//
// Names are case-sensitive and exactly as each record declares them; members are written
// in declaration order, compact, nulls as null; only SettingsRow's "captions" is left out
// (while false). Text is escaped as the program's files are (non-ASCII and " & ' + < > `
// as upper-case \uXXXX). On reading, unknown members are skipped (refused under the strict
// options), a repeated member's later value wins, numbers must be JSON numbers (integers
// within 32 bits), and nesting is at most 64 deep (8 under the strict options).
//
// Every entry and member table is made once, by one-time static initialisation, and never
// changes, so the context serves any thread.
class HostJson {
  public:
    // Lookup by type: the entry of any type the context covers, under an option set.
    // Record types of other folders join by specialising HostJsonShape (HostJsonShape.h).
    template <class T>
    static constexpr HostJsonEntry<T> For(HostJsonOptions options = HostJsonOptions::Default()) {
        return HostJsonEntry<T>(options);
    }

    static const HostJsonEntry<daduz::SettingsRow>& SettingsRow();
    static const HostJsonEntry<daduz::PanelLayoutRow>& PanelLayoutRow();
    static const HostJsonEntry<daduz::TemplateSignatureRow>& TemplateSignatureRow();
    static const HostJsonEntry<daduz::NodeMap>& NodeMap();
    static const HostJsonEntry<daduz::PrintSheetOptions>& PrintSheetOptions();
    static const HostJsonEntry<daduz::PageMap>& PageMap();
    static const HostJsonEntry<daduz::AutoPrintResult>& AutoPrintResult();
    // recent-documents.json is written through Recents and read through StrictRecents
    // (an unknown member or nesting deeper than 8 fails the read).
    static const HostJsonEntry<daduz::Recents>& Recents();
    static const HostJsonEntry<daduz::Recents>& StrictRecents();
    static const HostJsonEntry<daduz::DictionaryStringDouble>& DictionaryStringDouble();
};

}  // namespace daduz
