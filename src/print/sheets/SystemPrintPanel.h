#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace daduz {

// The drawn pages of one sheet print: one PDF a part, each within one document's budget,
// in page order.
struct SheetDocument {
    struct Part {
        std::string Path;
        int32_t Pages = 0;
        double WidthMm = 0;  // of the part's first page: the media the job asks for
        double HeightMm = 0;
    };
    std::vector<Part> Parts;
    int32_t Pages = 0;
};

// What the user chose in the system print dialog.
struct SheetPrintChoice {
    std::string Queue;
    int32_t Copies = 1;
    bool Collate = true;
    // Pages from 1, both ends included, in order; empty for every page.
    std::vector<std::pair<int32_t, int32_t>> Ranges;
    std::string Sides = "one-sided";  // or "two-sided-long-edge", "two-sided-short-edge"
    // "Print to file": the path of the copy instead of a job.
    std::optional<std::string> SaveTo;
};

// The system print dialog over a window. The interface layer installs its own; without
// one the dialog cannot be opened.
class SystemPrintPanel {
  public:
    // Called once on the interface thread after the dialog ended: ok 1 when the user chose
    // to print (with what was chosen), 0 when the dialog was cancelled.
    using Done = void (*)(void* token, int32_t ok, const SheetPrintChoice* choice);

    virtual ~SystemPrintPanel() = default;

    // Opens the dialog over the window without waiting for it; 1 when it is open, 0 when
    // it cannot be (no window, a hidden one, a dialog already open).
    virtual int32_t StartPrint(void* window, const SheetDocument& document,
                               const std::string& jobTitle, const std::string& language,
                               Done done, void* token) = 0;
    // Whether a dialog of this panel is open now.
    virtual bool Showing() const { return false; }

    static void Install(SystemPrintPanel* panel);
    static SystemPrintPanel* Installed();
};

}  // namespace daduz
