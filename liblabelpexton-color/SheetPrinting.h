#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CupsSession.h"

namespace labelpexton {

// Printing a finished PDF with no panel, and the system's default printer, over CUPS.
class SheetPrinting {
  public:
    // The PDF is read once (a regular file, not through a link, at most 64 MiB), checked,
    // and exactly those bytes are printed: on the printer found by the first name, else by
    // the fallback name, with the first page's media and no scaling; pages are turned only
    // onto an office paper they lie across (SheetPaper). With a
    // save path the bytes are written there instead (as a copy; the printer must still
    // exist). True when the job was handed over or the copy written.
    static bool PrintSilent(const std::string& pdfPath, const std::string& printer,
                            const std::string& fallbackPrinter, const std::string& jobTitle,
                            const std::string& saveToPath);

    // The queue a name stands for: the one printer whose description ("printer-info") is
    // that name, else the queue of that name. A description that several printers share
    // names none of them.
    static std::optional<std::string> Find(const std::vector<CupsSession::Destination>& printers,
                                           const std::string& name);
    // The media option of a page: the PWG name of a standard size within its tolerance,
    // else the PWG custom name of the exact size; none for a side that is no size in
    // hundredths of a millimetre (below 0.005 mm, past 2^31 hundredths, not a number).
    // A sheet that lies across an office paper (SheetPaper) takes that paper's name.
    static std::optional<std::string> Media(double widthPt, double heightPt);
    // An office paper (A3, A4, A5, B5, Letter, Legal): a page of it that lies across it is
    // turned onto it by the scheduler; any other media is printed as drawn, never turned.
    static bool SheetPaper(const std::string& media);
    // The default printer's description, or its queue name when it has none; empty when
    // there is no default printer or the scheduler does not answer.
    static std::string DefaultPrinterName();

    static constexpr size_t kMaxPdfBytes = 67'108'864;
};

}  // namespace labelpexton
