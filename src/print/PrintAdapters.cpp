/*
 * Turns print queues and stored printer settings into a sorted list of targets, and looks up label
 * printer routes from the same two sources. The Targets overload with arguments classifies and
 * sorts what it is given; the other feeds it from the system, with read failures turned into empty
 * input. TargetName and Remembered then work on a list already made. No printer data is kept
 * between calls; only the collator used for sorting lives on.
 */
#include "print/PrintAdapters.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

#include "print/KnownPrinterModels.h"
#include "print/PrintTargetMemory.h"
#include "print/PrinterCatalog.h"
#include "print/PrinterSettingsStore.h"

namespace daduz {

namespace {

// Display names compared as a Russian reader sorts them; ordinal bytes when ICU has no
// collator to give.
class RussianOrder {
  public:
    // A null collator is the sign for Compare to use byte order, so a failed creation must leave
    // it null. ICU warnings, such as a fallback locale, do not count as failures.
    RussianOrder() {
        UErrorCode status = U_ZERO_ERROR;
        collator_.reset(icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
        if (U_FAILURE(status)) {
            collator_.reset();
        }
    }
    // Only the sign of the result has meaning: the byte comparison may return any number. The lock
    // is needed because every caller shares the one instance from Order().
    int Compare(const std::string& a, const std::string& b) {
        if (!collator_) {
            return a.compare(b);
        }
        std::lock_guard<std::mutex> guard(lock_);
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult r =
            collator_->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), status);
        if (U_FAILURE(status)) {
            return a.compare(b);
        }
        return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
    }

  private:
    std::mutex lock_;
    std::unique_ptr<icu::Collator> collator_;
};

RussianOrder& Order() {
    static RussianOrder order;
    return order;
}

int KindRank(const PrintTarget& t) {
    return t.Direct ? 0 : t.Office ? 2 : 1;
}

// Bytes outside a to z stay as they are, so UTF-8 Cyrillic passes through unharmed: "Wi-Fi сеть"
// becomes "WI-FI сеть".
std::string UpperAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return text;
}

}  // namespace

std::vector<PrintTarget> PrintAdapters::Targets(const std::vector<PrinterDescription>& printers,
                                                const PrinterSettings& stored) {
    std::vector<PrintTarget> targets;
    targets.reserve(printers.size());
    for (const PrinterDescription& printer : printers) {
        const std::optional<KnownPrinterModel> model = KnownPrinterModels::Match(printer);
        std::optional<DaduzPrinterProfile> saved;
        if (const DaduzPrinterProfile* p = stored.Find(printer.Queue)) {
            saved = *p;
        }
        const std::optional<PrinterLanguage> driver = printer.DriverLanguage();
        const bool languageKnown = (model && model->Language) || driver;
        // With no language reported by the driver there is nothing to contradict, and the saved
        // profile stays. When it is dropped here, the driver's own language still lets the queue
        // count as a label printer.
        if (saved && driver && *driver != saved->Language) {
            saved.reset();
        }
        // A model known as an office printer outweighs both a known language and a saved profile.
        // Clearing the profile below keeps the rule that a target which is not Direct has no
        // Saved.
        const bool office = model && model->Kind == PrinterKind::Office;
        const bool direct = (languageKnown || saved) && !office;
        if (!direct) {
            saved.reset();
        }
        PrintTarget t;
        t.Printer = printer;
        t.Direct = direct;
        t.Saved = saved;
        // The width limit comes from the model alone; a label printer recognised only by its
        // driver or profile keeps the field's default.
        if (direct && model) {
            t.MaxWidthMm = model->MaxPrintWidthMm;
        }
        t.Turn = "auto";
        t.Office = office;
        targets.push_back(std::move(t));
    }
    // Kind decides first, then the collated name, then the queue's bytes. Two queues both shown as
    // "Office" thus keep a fixed order between them, whatever order the system lists them in.
    std::stable_sort(
        targets.begin(), targets.end(), [](const PrintTarget& a, const PrintTarget& b) {
            if (KindRank(a) != KindRank(b)) {
                return KindRank(a) < KindRank(b);
            }
            if (const int c = Order().Compare(a.Printer.DisplayName, b.Printer.DisplayName);
                c != 0) {
                return c < 0;
            }
            return a.Printer.Queue < b.Printer.Queue;
        });
    return targets;
}

namespace {

std::vector<PrinterDescription> SystemQueues() {
    try {
        // bad_alloc is itself a std::exception, so it has to be caught first and rethrown;
        // otherwise running out of memory would look like a system without printers.
        return PrinterCatalog::List();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return {};
    }
}

// A settings file that cannot be read (damaged, linked, too large, not valid JSON) counts
// as none: the listing goes on with what the system says.
std::optional<PrinterSettings> StoredSettings() {
    try {
        return PrinterSettingsStore::InProfile().Read();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<PrintTarget> PrintAdapters::Targets() {
    // Unreadable settings become empty ones here, so the queues are still listed, just without
    // saved profiles.
    return Targets(SystemQueues(), StoredSettings().value_or(PrinterSettings{}));
}

std::optional<DaduzPrinterRoute> PrintAdapters::FindRoute(const DaduzPrinterRoute::Sizes& sizes) {
    const std::optional<PrinterSettings> settings = StoredSettings();
    // Unlike Targets(), a route is not sought without settings. An empty queue list is no reason
    // to stop here and goes on to Find.
    if (!settings) {
        return std::nullopt;
    }
    return DaduzPrinterRoute::Find(sizes, *settings, SystemQueues());
}

std::optional<DaduzPrinterRoute> PrintAdapters::ConfiguredRoute() {
    const std::optional<PrinterSettings> settings = StoredSettings();
    if (!settings) {
        return std::nullopt;
    }
    return DaduzPrinterRoute::Configured(*settings, SystemQueues());
}

std::string PrintAdapters::Connection(const PrintTarget& target) {
    switch (target.Printer.Connection()) {
        case PrinterConnection::Usb:
            return "USB";
        case PrinterConnection::Network:
            return "Wi-Fi / сеть";
        default:
            return "";
    }
}

std::string PrintAdapters::TargetName(const PrintTarget& target,
                                      const std::vector<PrintTarget>& all) {
    const std::string& name = target.Printer.DisplayName;
    const std::string connection = Connection(target);
    const char* kind = target.Direct ? "этикетки" : target.Office ? "листы" : "";
    std::string text = name;
    if (!connection.empty()) {
        // The connection is left out when the name already says it, in any letter case: a USB
        // label printer named "Label usb" reads "Label usb · этикетки", not "Label usb · USB ·
        // этикетки". For a network printer only "WI-FI" is looked for, so a name with just "сеть"
        // still gets the suffix.
        const std::string probe = connection == "USB" ? "USB" : "WI-FI";
        if (UpperAscii(name).find(probe) == std::string::npos) {
            text += " · " + connection;
        }
    }
    if (*kind != '\0') {
        text += std::string(" · ") + kind;
    }
    // The target normally counts itself when it is in the list, hence more than one. Kind is not
    // compared: a label and an office printer with equal name and connection both get their queue
    // appended.
    const auto alike = std::count_if(all.begin(), all.end(), [&](const PrintTarget& other) {
        return other.Printer.DisplayName == name && Connection(other) == connection;
    });
    if (alike > 1) {
        text += " · " + target.Printer.Queue;
    }
    return text;
}

std::optional<PrintTarget> PrintAdapters::Remembered(const std::vector<PrintTarget>& targets,
                                                     bool onSheets, double widthMm,
                                                     double heightMm) {
    const std::optional<std::string> queue =
        PrintTargetMemory::Size(PrintTargetMemory::Read(), onSheets, widthMm, heightMm);
    if (!queue) {
        return std::nullopt;
    }
    // A remembered queue that is no longer among the targets gives none, the same as no memory for
    // the size.
    for (const PrintTarget& t : targets) {
        if (t.Printer.Queue == *queue) {
            return t;
        }
    }
    return std::nullopt;
}

}  // namespace daduz
