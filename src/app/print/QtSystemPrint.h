#pragma once

#include "print/sheets/SystemPrintPanel.h"

namespace daduz {

class UiContext;

// Qt PrintSupport's print dialog over CUPS as the system print dialog: opened over the
// owner's window with open() (no nested loop), one at a time, titled "Печать" in Russian.
// Its choice (queue, copies, collation, pages, sides, or a file) goes to the callback; the
// PDF we drew is what prints, never a page Qt draws again.
class QtSystemPrint final : public SystemPrintPanel {
  public:
    explicit QtSystemPrint(UiContext& context) : context_(context) {}

    // The window is the UiWindow the dialog is modal over.
    int32_t StartPrint(void* window, const SheetDocument& document, const std::string& jobTitle,
                       const std::string& language, Done done, void* token) override;
    // Whether a dialog is open now.
    static bool Open();
    bool Showing() const override { return Open(); }

  private:
    UiContext& context_;
};

}  // namespace daduz
