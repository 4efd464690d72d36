#pragma once

// PDFs of code labels written by cairo (the library our own PDF writer draws with): A4
// pages of GS1 DataMatrix symbols as vector modules, cover pictures, blank pages.

#include <cairo-pdf.h>
#include <cairo.h>

#include <cstdio>
#include <string>

#include "codes/DataMatrixFixtures.h"

namespace daduz::testing {

inline std::string Code(int n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "Ser%010d", n);
    return std::string("0104600000000008") + "21" + serial + "\x1d" + "93Ab" +
           static_cast<char>('a' + n % 26) + "1";
}

inline std::string ZintGs1(const std::string& code) {
    // zint's GS1 input: bracketed AIs, the GS implied.
    return "[01]" + code.substr(2, 14) + "[21]" + code.substr(18, 13) + "[93]" + code.substr(34);
}

// A PDF written by cairo: A4 pages of code labels, DataMatrix symbols as vector modules.
class PdfMaker {
  public:
    explicit PdfMaker(const std::string& path)
        : surface_(cairo_pdf_surface_create(path.c_str(), 595.28, 841.89)),
          cr_(cairo_create(surface_)) {}
    ~PdfMaker() { Close(); }
    void Close() {
        if (cr_ != nullptr) {
            cairo_destroy(cr_);
            cairo_surface_finish(surface_);
            cairo_surface_destroy(surface_);
            cr_ = nullptr;
        }
    }
    void Symbol(FixtureFolder& folder, const std::string& data, const std::string& options,
                double x, double y, double module = 2.5) {
        const auto m = testing::ZintModules(folder, data, options);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        for (size_t r = 0; r < m.size(); ++r) {
            for (size_t c = 0; c < m[r].size(); ++c) {
                if (m[r][c]) {
                    cairo_rectangle(cr_, x + c * module, y + r * module, module, module);
                }
            }
        }
        cairo_fill(cr_);
        cairo_move_to(cr_, x, y + m.size() * module + 12);
        cairo_set_font_size(cr_, 8);
        cairo_show_text(cr_, "Label text under the code");
    }
    void Label(FixtureFolder& folder, const std::string& code, double x, double y) {
        Symbol(folder, ZintGs1(code), "--gs1 --gssep --square", x, y);
    }
    void Cover() {
        cairo_set_source_rgb(cr_, 0.2, 0.3, 0.8);
        cairo_rectangle(cr_, 60, 60, 470, 300);
        cairo_fill(cr_);
        cairo_set_source_rgb(cr_, 0, 0, 0);
        cairo_set_font_size(cr_, 30);
        cairo_move_to(cr_, 80, 450);
        cairo_show_text(cr_, "Shipment codes");
    }
    void NextPage() { cairo_show_page(cr_); }

  private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

}  // namespace daduz::testing
