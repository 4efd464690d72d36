#pragma once

#include <QString>
#include <QTextLayout>
#include <QWidget>

class QMimeData;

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
    // The caret moved or the focus came or went: the canvas draws the edit frame from the ink.
    std::function<void()> CaretMoved;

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
    // The text index under a point of the widget, out of any chip; none outside the field.
    std::optional<int> DropIndex(QPointF point) const;
    // Puts a token in at the index, or over the selection (the caret) without one; the
    // caret goes after it and the field takes the focus.
    void InsertToken(const QString& token, std::optional<int> index);
    // Where a dragged field would go, drawn as a mark; none hides it.
    void SetInsertionMark(std::optional<int> index);

    // The drag of a label field: its key and a sample value, as the data panel offers them.
    static constexpr const char* kFieldMime = "application/x-daduz-field";
    // Dropped data at a widget point: a field's key (from a drag inside this program) goes
    // to FieldDropped, text goes in as typed; false when nothing was taken.
    bool Drop(const QMimeData* data, QPointF point, bool fromHere);
    // A field dropped at a text index.
    std::function<void(const std::string& key, const std::string& sample, int index)> FieldDropped;
    // A field picked for an element: taken at the caret when this field edits that element.
    std::function<bool(const std::string& elementId, const std::string& key, const std::string& sample)>
        FieldPicked;

    // What the typed text covers in the parent's coordinates: the glyphs' ink, the chips
    // and, with the focus, the caret line; none while nothing is typed.
    std::optional<QRectF> Ink() const;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    bool focusNextPrevChild(bool) override { return false; }

  private:
    // The layout of the text with the composition at the caret, in field coordinates.
    void Layout(QTextLayout& layout) const;
    QTransform ToField() const;
    void Insert(const QString& text);
    void Changed();
    void Moved();
    // The text index under a widget point, out of any chip.
    int HitIndex(QPointF point) const;
    // The chips' pieces on each line of a layout made by Layout().
    std::vector<QRectF> ChipRects(const QTextLayout& layout) const;

    QString text_;
    int caret_ = 0;
    QString preedit_;
    InlineText::Placement place_;
    std::optional<int> mark_;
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
    // Keeps the typed text (End with commit). A text the document refuses (past a limit,
    // its error shown) stays open for mending; a second Escape over the same text leaves
    // it out, so that the label can still be saved and the program closed.
    void Escape();
    bool Open() const { return field_ != nullptr; }
    InlineTextEditor* Field() const { return field_; }
    const std::string& ElementId() const { return id_; }
    // Fields made during this editing; they join the document only if the text keeps them.
    std::vector<JsonValue>& Pending() { return pending_; }
    void Place();

    // The element as it would be with the text typed so far, for an automatic frame; none
    // for a fixed one. The main window measures it (the label's fields and text shaping).
    using Follow = std::function<std::optional<JsonValue>(
        const JsonValue& document, const JsonValue& element, std::u16string_view typed)>;
    Follow FollowText;
    void FollowTypedText();
    // The open label with the fields made during this editing.
    JsonValue InlineDocument() const;
    const std::optional<JsonValue>& Preview() const { return preview_; }

    // A field dragged or picked into the text: the token of a field of the label or of
    // this editing, a new field joining the pending ones when needed. A refusal is reported
    // and leaves the text as it was; a marking code goes to the data panel's message.
    std::optional<std::string> TokenFor(const std::string& key, const std::string& sample);
    void InsertToken(const std::string& token, std::optional<int> index);
    void DropField(const std::string& key, const std::string& sample, std::optional<int> index);
    // A field picked for the element: inserted at the caret when that element is edited
    // here; false otherwise (the caller inserts it its own way).
    bool InsertPicked(const std::string& id, const std::string& key, const std::string& sample);
    std::function<void(const std::string& text)> DataMessage;
    // A typed text was committed: its element and the caret where the typing ended.
    std::function<void(const std::string& elementId, int caret)> Ended;
    // The data panel's field rows stop taking the focus while editing runs, so a click on
    // them leaves the caret here.
    std::function<void(bool on)> FocusGuards;

  private:
    PaperCanvas& canvas_;
    Reporter report_;
    InlineTextEditor* field_ = nullptr;
    std::string id_;
    std::string documentId_;
    int64_t generation_ = 0;
    bool ending_ = false;
    bool fresh_ = false;
    // The text whose commit Escape saw refused, until the editing ends: an Escape over the
    // same text leaves it out, over another one tries that.
    std::optional<QString> refused_;
    std::vector<JsonValue> pending_;
    std::optional<JsonValue> preview_;
    int64_t changed_ = 0, zoomed_ = 0;
};

}  // namespace daduz
