#pragma once

#include <QWidget>

#include <optional>

#include "templates/TemplateDiagram.h"
#include "ui/qt/windows/DesignKit.h"

namespace daduz {

// The template diagram on screen: the drawing of the pure diagram painted with QPainter in
// the widget's pixels. The owner sets the members and repaints.
class TemplateDiagramView final : public QWidget {
  public:
    explicit TemplateDiagramView(QWidget* parent = nullptr);

    TemplateDiagram& Model() { return model_; }
    const TemplateDiagram& Model() const { return model_; }
    void SetTemplate(std::optional<JsonValue> record);
    // Repaints only when the mark changes.
    void SetInvalid(bool invalid);
    void SetTheme(const std::string& theme);
    // The drawing at the widget's size, as painted.
    TemplateDiagram::Drawing Drawing() const;
    // Paints a drawing (for the widget and for pictures of it); `shadows` keeps the blurred
    // shadow masks between paints of the same boxes.
    static void Paint(QPainter& painter, const TemplateDiagram::Drawing& drawing,
                      std::optional<ShadowPainter>* shadows = nullptr);
    static QFont SizeFont();
    int Paints() const { return paints_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    TemplateDiagram model_;
    std::optional<ShadowPainter> shadow_;
    int paints_ = 0;
};

}  // namespace daduz
