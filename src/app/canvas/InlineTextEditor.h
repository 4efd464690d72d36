#pragma once

#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/InlineText.h"
#include "core/json/Json.h"

namespace daduz {

class PaperCanvas;

// The field in which a label text is typed on the canvas: our own, painted over a text
// layout turned with the element (a child text box cannot be painted turned), with field
// tokens drawn as chips that act as one character, and input-method composition.
class InlineTextEditor final : public QWidget {
  public:
    explicit InlineTextEditor(QWidget* parent);

    // Known field names (chips), asked on every change.
    std::function<std::set<std::u16string>()> Names;
    std::function<void()> EscapePressed;
    std::function<void()> CommitPressed;
    std::function<void()> TextChanged;

    void SetText(const QString& text);
    QString Text() const { return text_; }
    int Caret() const { return caret_; }
    void SetCaret(int index);
    // An input-method composition is open.
    bool Composing() const { return !preedit_.isEmpty(); }
    QString Preedit() const { return preedit_; }
    // The frame on the canvas (canvas pixels, before the turn) and the type.
    void Place(const InlineText::Placement& placement);
    const InlineText::Placement& Placement() const { return place_; }
    // The chips of the text now.
    std::vector<InlineText::Range> Chips() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    // The layout of the text with the composition at the caret, in field coordinates.
    void Layout(QTextLayout& layout) const;
    QTransform ToField() const;
    void Insert(const QString& text);
    void Changed();

    QString text_;
    int caret_ = 0;
    QString preedit_;
    InlineText::Placement place_;
};

// One inline editing of a text element at a time, as the main window runs it: begin over an
// editable text, end by committing the typed text in one engine edit (refused while a
// composition is open or when the document refuses the text, the field kept), or by
// dropping it; Escape on a freshly drawn, still empty text removes the text again.
class InlineEditing {
  public:
    using Reporter = std::function<void(std::exception_ptr failure)>;

    InlineEditing(PaperCanvas& canvas, Reporter report);
    ~InlineEditing();
    InlineEditing(const InlineEditing&) = delete;
    InlineEditing& operator=(const InlineEditing&) = delete;

    // No effect unless the id is an editable text element; ends a running edit first.
    void Begin(const std::string& id, bool fresh = false);
    // False while editing goes on (composition open, or the text could not be applied).
    bool End(bool discard);
    void Escape();
    bool Open() const { return field_ != nullptr; }
    InlineTextEditor* Field() const { return field_; }
    const std::string& ElementId() const { return id_; }
    // Fields made during this editing; they join the document only if the text keeps them.
    std::vector<JsonValue>& Pending() { return pending_; }
    void Place();

  private:
    PaperCanvas& canvas_;
    Reporter report_;
    InlineTextEditor* field_ = nullptr;
    std::string id_;
    std::string documentId_;
    int64_t generation_ = 0;
    bool ending_ = false;
    bool fresh_ = false;
    std::vector<JsonValue> pending_;
    int64_t changed_ = 0, zoomed_ = 0;
};

}  // namespace daduz
