#pragma once

#include <QRectF>

#include <optional>
#include <string>

#include "barcode/BarcodeRecord.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

class InterfaceStyles;

// A barcode symbol on a white card of 180 × 90 with two soft shadows, in the middle of the
// control; without a symbol (a value that does not encode) the card reads "Неверный код" in
// the error colours, with a dashed border.
class BarcodeSample final : public TokenWidget {
  public:
    static constexpr double kCardWidth = 180;
    static constexpr double kCardHeight = 90;
    static constexpr double kInset = 12;  // between the card's edge and the symbol
    static constexpr const char* kInvalid = "Неверный код";

    explicit BarcodeSample(InterfaceStyles& styles, QWidget* parent = nullptr);

    void SetRecord(std::optional<BarcodeRecord> record);
    const std::optional<BarcodeRecord>& Record() const { return record_; }
    // "Dark" while the interface theme is "Dark", else "Light": the tokens the card uses.
    std::string Mode() const;
    // The card in a control of that size.
    static QRectF Card(double width, double height);
    // Where the symbol's own units land on the card: scale and the origin of (0, 0).
    struct Placement {
        double Scale = 0;
        QPointF Origin;
    };
    static Placement Place(const QRectF& card, double engineWidth, double engineHeight);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<BarcodeRecord> record_;
    ShadowPainter shadow_;
};

}  // namespace daduz
