#pragma once

typedef struct _cairo cairo_t;

namespace daduz {

// A cairo context its caller made and keeps, for a Canvas to draw on (a PDF page). Only
// code that drives cairo itself includes this header: Canvas.h names the type, not cairo's.
class CairoContext {
  public:
    explicit CairoContext(cairo_t* context) : context_(context) {}
    cairo_t* Get() const { return context_; }

  private:
    cairo_t* context_;
};

}  // namespace daduz
