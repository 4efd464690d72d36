/*
 * Edits a label's text in place, with a widget laid over the canvas and a controller that opens,
 * follows and closes it. Keys, mouse, input method and drops all end up changing the widget's text
 * and caret, which then call back into the controller. The controller measures the typed text into
 * a preview element, gives it to the canvas and places the widget over it. The document is written
 * only when the editing ends, in one Edit call, and only if it is still the document the editing
 * began on. A text that is refused keeps the widget open with what was typed.
 */
#include "app/canvas/InlineTextEditor.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QClipboard>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QTimer>

#include <cmath>

#include "app/canvas/PaperCanvas.h"
#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UField.h"

namespace daduz {

namespace {

// Pixels added on each side of the frame's bounding box when the widget is placed.
constexpr double kMargin = 6;

// Both string types count UTF-16 units, so a caret or chip index means the same place in either. A
// character outside the basic plane takes two units in both.
std::u16string U16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size()));
}

QString Q(const std::u16string& s) {
    return QString::fromUtf16(s.data(), qsizetype(s.size()));
}

}  // namespace

InlineTextEditor::InlineTextEditor(QWidget* parent) : QWidget(parent) {
    setObjectName("editor.inline");
    // Without this attribute Qt sends the widget no input method events, and composed text could
    // not be entered.
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    setAcceptDrops(true);
    setProperty(UField::kTextInputProperty, true);
}

// The ranges are found anew from the text at each call, so they cannot fall behind an edit.
// Without a Names callback no field is known.
std::vector<InlineText::Range> InlineTextEditor::Chips() const {
    return InlineText::ChipRanges(U16(text_), Names ? Names() : std::set<std::u16string>{});
}

void InlineTextEditor::SetText(const QString& text) {
    text_ = text;
    // A shorter text may end before the old caret; later inserts and layouts use the caret as an
    // index, so it must stay within the text.
    caret_ = std::min(caret_, int(text_.size()));
    Changed();
}

void InlineTextEditor::SetCaret(int index) {
    // The index is first brought into the text and then moved off the inside of a chip, so a caret
    // set here does not split a token.
    caret_ = InlineText::SnapCaret(std::clamp(index, 0, int(text_.size())), Chips());
    update();
    Moved();
}

// TextChanged runs before CaretMoved: the controller first measures and places the frame, and the
// canvas then repaints around the new position.
void InlineTextEditor::Changed() {
    update();
    if (TextChanged) {
        TextChanged();
    }
    Moved();
}

void InlineTextEditor::Moved() {
    if (CaretMoved) {
        CaretMoved();
    }
}

// The caret is drawn, and counted in Ink(), only while the widget has the focus. Both the widget
// and the listener must therefore hear of a focus change; the same holds when focus is lost.
void InlineTextEditor::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
    Moved();
}

void InlineTextEditor::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
    Moved();
}

// Gives the chips' rectangles in the unturned field's coordinates. A chip that wraps gets one
// rectangle for each line it touches.
std::vector<QRectF> InlineTextEditor::ChipRects(const QTextLayout& layout) const {
    std::vector<QRectF> rects;
    const int shift = int(preedit_.size());
    for (const InlineText::Range& c : Chips()) {
        // Chip ranges index the committed text, while the layout also holds the composed text at
        // the caret. With the caret at 2 and three composed characters, a chip at 4 to 10 is drawn
        // at 7 to 13. A chip that starts at the caret moves as a whole, and one that ends there
        // does not grow.
        const int start = c.Start >= caret_ ? c.Start + shift : c.Start;
        const int end = c.End > caret_ ? c.End + shift : c.End;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int ls = std::max(start, line.textStart());
            const int le = std::min(end, line.textStart() + line.textLength());
            if (ls >= le) {
                continue;
            }
            const double x1 = line.cursorToX(ls), x2 = line.cursorToX(le);
            // In right-to-left text the end may lie left of the start, hence the minimum and the
            // absolute width. The half pixel lets the one-pixel outline fall on whole pixels.
            rects.emplace_back(std::min(x1, x2) + 0.5, line.y() + 1,
                               std::max(4.0, std::fabs(x2 - x1)) - 1, line.height() - 2);
        }
    }
    return rects;
}

// The area that the text, the chips and the focused caret cover, in the parent's coordinates. For
// a turned frame it is the upright box around the turned ink. A field with nothing visible, such
// as one holding only spaces, gives none even when the caret is shown.
std::optional<QRectF> InlineTextEditor::Ink() const {
    if (text_.isEmpty() && preedit_.isEmpty()) {
        return std::nullopt;
    }
    QTextLayout layout;
    Layout(layout);
    QRectF ink;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRectF b = run.boundingRect();
        // Runs with no area draw nothing, and would only stretch the union towards their position.
        if (b.width() > 0 && b.height() > 0) {
            ink = ink.isNull() ? b : ink.united(b);
        }
    }
    for (const QRectF& chip : ChipRects(layout)) {
        ink = ink.isNull() ? chip : ink.united(chip);
    }
    if (ink.isNull()) {
        return std::nullopt;
    }
    if (hasFocus()) {
        // While text is being composed the caret stands after it, as in paintEvent.
        const int at = std::clamp(caret_ + int(preedit_.size()), 0, int(layout.text().size()));
        const QTextLine line = layout.lineForTextPosition(at);
        if (line.isValid()) {
            ink = ink.united(QRectF(std::floor(line.cursorToX(at)), line.y(), 1, line.height()));
        }
    }
    return ToField().inverted().mapRect(ink).translated(pos());
}

void InlineTextEditor::Place(const InlineText::Placement& p) {
    place_ = p;
    // The widget covers the turned frame's bounding box and a margin for the caret.
    const double cx = p.X + p.Width / 2, cy = p.Y + p.Height / 2;
    QTransform turn;
    turn.translate(cx, cy);
    turn.rotate(p.Degrees);
    turn.translate(-cx, -cy);
    // A frame of 100 × 40 at (10, 10) turned by 90° has its centre at (60, 30), so its box runs
    // from (40, -20) to (80, 80). With the margin the widget lies at (34, -26) and measures 52 ×
    // 112.
    const QRectF box = turn.mapRect(QRectF(p.X, p.Y, p.Width, p.Height))
                           .adjusted(-kMargin, -kMargin, kMargin, kMargin);
    // The aligned rectangle rounds outwards, so a fractional frame is not cut at its edges.
    setGeometry(box.toAlignedRect());
    update();
}

// Widget coordinates to the unturned field's, whose origin is the frame's top-left corner.
QTransform InlineTextEditor::ToField() const {
    const InlineText::Placement& p = place_;
    // The placement is in the parent's pixels, so the widget's own corner is taken off. A centre
    // at (60, 30) in a widget at (34, -26) becomes (26, 56). The result therefore holds only after
    // Place has set the geometry.
    const double cx = p.X + p.Width / 2 - x(), cy = p.Y + p.Height / 2 - y();
    QTransform t;
    t.translate(cx, cy);
    t.rotate(p.Degrees);
    t.translate(-p.Width / 2, -p.Height / 2);
    return t.inverted();
}

// The single source of the text's shape: painting, ink, hit testing and the input method's
// rectangle all build their layout here, so they agree on where each character lies.
void InlineTextEditor::Layout(QTextLayout& layout) const {
    QString shown = text_;
    shown.insert(caret_, preedit_);
    // One layout for all paragraphs, so text indices and layout positions agree.
    shown.replace(QChar('\n'), QChar::LineSeparator);
    QFont font(QString::fromStdString(place_.Family));
    // Qt accepts only a pixel size above 0, and a small font at a low zoom may round to 0.
    font.setPixelSize(std::max(1, int(std::lround(place_.FontPx))));
    font.setBold(place_.Bold);
    font.setItalic(place_.Italic);
    layout.setText(shown);
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(place_.Wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    if (!preedit_.isEmpty()) {
        QTextLayout::FormatRange under;
        under.start = caret_;
        under.length = int(preedit_.size());
        under.format.setFontUnderline(true);
        layout.setFormats({under});
    }
    // One pixel stays free on either side, so a frame 100 wide wraps at 98. Text that does not
    // wrap gets a line wide enough never to matter.
    const double width = std::max(1.0, place_.Width - 2);
    layout.beginLayout();
    double top = 1;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(place_.Wraps ? width : 1e6);
        line.setPosition(QPointF(1, top));
        top += line.height();
    }
    layout.endLayout();
}

void InlineTextEditor::paintEvent(QPaintEvent*) {
    EventGuard::Run("inline paint", [&] {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // From here on everything is drawn in the upright field's coordinates, and the painter
        // turns it with the frame.
        painter.setTransform(ToField().inverted());
        const QRectF frame(0, 0, place_.Width, place_.Height);
        // Slightly transparent, so what lies under the field on the label still shows faintly.
        painter.fillRect(frame, QColor(255, 255, 255, 235));
        QTextLayout layout;
        Layout(layout);
        // Chips first, under their text: each token of a known field as one rounded label.
        for (const QRectF& chip : ChipRects(layout)) {
            QPainterPath path;
            path.addRoundedRect(chip, 4, 4);
            painter.fillPath(path, QColor(0xD7, 0xE8, 0xFF));
            painter.setPen(QPen(QColor(0x4A, 0x7D, 0xD6), 1));
            painter.drawPath(path);
        }
        painter.setPen(Qt::black);
        layout.draw(&painter, QPointF());
        if (hasFocus()) {
            layout.drawCursor(&painter, QPointF(), caret_ + int(preedit_.size()), 1);
        }
        if (mark_) {
            painter.setPen(QPen(QColor(0x2F, 0x6F, 0xD6), 2));
            // The mark is kept apart from the text and may point past the end once the text has
            // become shorter, so it is limited here. Unlike the caret, it shows without the focus.
            layout.drawCursor(&painter, QPointF(), std::min(*mark_, int(layout.text().size())), 2);
        }
        painter.setPen(QPen(QColor(0x4A, 0x7D, 0xD6), 1, Qt::DashLine));
        // Without this the frame would be filled over the text with whatever brush is set.
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    });
}

// Typed characters and the editing keys belong to the field, not to the window's
// single-key shortcuts (a tool's letter).
bool InlineTextEditor::event(QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
        const QString text = key->text();
        // Accepting the override makes Qt deliver the key as an ordinary press, which
        // keyPressEvent then handles. Paste is tested first because it usually carries a modifier
        // that the next condition turns away; other command combinations stay with the window's
        // shortcuts.
        if (key->matches(QKeySequence::Paste)) {
            event->accept();
            return true;
        }
        if (!command && ((!text.isEmpty() && text.front().isPrint()) || key->key() == Qt::Key_Backspace ||
                         key->key() == Qt::Key_Delete || key->key() == Qt::Key_Home ||
                         key->key() == Qt::Key_End || key->key() == Qt::Key_Left ||
                         key->key() == Qt::Key_Right)) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// The field has no selection, so text goes in at the caret and the caret ends up behind it.
void InlineTextEditor::Insert(const QString& text) {
    text_.insert(caret_, text);
    caret_ += int(text.size());
    Changed();
}

void InlineTextEditor::keyPressEvent(QKeyEvent* event) {
    EventGuard::Run("inline key", [&] {
        // The key counts as handled unless the end of the method ignores it, so a Backspace at the
        // start of the text does not reach the canvas.
        event->accept();
        if (Composing()) {
            return;  // the input method owns the keys until it commits
        }
        const int key = event->key();
        // The keypad flag is dropped so that the keypad's arrows and Enter act like the main ones;
        // left in, it would look like a held modifier to the chip keys.
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        if (key == Qt::Key_Escape) {
            if (EscapePressed) {
                // The callback may end the editing. The widget is then only marked for later
                // deletion, so returning through this method is still valid.
                EscapePressed();
            }
            return;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (mods & (Qt::ControlModifier | Qt::MetaModifier))) {
            if (CommitPressed) {
                CommitPressed();
            }
            return;
        }
        if (event->matches(QKeySequence::Paste)) {
            QString pasted = QGuiApplication::clipboard()->text();
            // Lines in the field are separated by a single '\n', which Layout, Home and End look
            // for.
            pasted.replace("\r\n", "\n");
            if (!pasted.isEmpty()) {
                Insert(pasted);  // plain text: checked with the rest at commit
            }
            return;
        }
        std::optional<InlineText::Key> chipKey;
        if (key == Qt::Key_Backspace) chipKey = InlineText::Key::Backspace;
        if (key == Qt::Key_Delete) chipKey = InlineText::Key::Delete;
        if (key == Qt::Key_Left) chipKey = InlineText::Key::Left;
        if (key == Qt::Key_Right) chipKey = InlineText::Key::Right;
        if (chipKey) {
            // The caret is passed as both ends because there is no selection. An answer means the
            // key met a chip and has been dealt with; without one the key acts on a single
            // character below.
            if (const auto edit = InlineText::ChipKey(U16(text_), caret_, caret_, *chipKey,
                                                      mods != Qt::NoModifier,
                                                      Names ? Names() : std::set<std::u16string>{})) {
                const bool changed = Q(edit->Text) != text_;
                text_ = Q(edit->Text);
                caret_ = edit->Caret;
                changed ? Changed() : update();
                return;
            }
        }
        // Finds the neighbouring caret position through a text layout, so a surrogate pair or a
        // letter with its combining mark counts as one character. In a text of one letter and one
        // emoji, 3 units long, a step back from 3 gives 1 and not 2.
        const auto step = [&](int from, int direction) {
            QTextLayout layout(text_);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            return direction < 0 ? layout.previousCursorPosition(from)
                                 : layout.nextCursorPosition(from);
        };
        switch (key) {
            case Qt::Key_Backspace:
                if (caret_ > 0) {
                    const int from = step(caret_, -1);
                    text_.remove(from, caret_ - from);
                    caret_ = from;
                    Changed();
                }
                return;
            case Qt::Key_Delete:
                if (caret_ < text_.size()) {
                    text_.remove(caret_, step(caret_, 1) - caret_);
                    Changed();
                }
                return;
            case Qt::Key_Left:
                SetCaret(caret_ > 0 ? step(caret_, -1) : 0);
                return;
            case Qt::Key_Right:
                SetCaret(caret_ < text_.size() ? step(caret_, 1) : caret_);
                return;
            case Qt::Key_Home:
                SetCaret(int(text_.lastIndexOf('\n', std::max(0, caret_ - 1)) + 1));
                return;
            case Qt::Key_End: {
                // End goes to the end of the paragraph, not of a wrapped line: in "ab\ncd" the
                // caret goes from 0 to 2, and from 3 to 5.
                const qsizetype end = text_.indexOf('\n', caret_);
                SetCaret(end < 0 ? int(text_.size()) : int(end));
                return;
            }
            case Qt::Key_Return:
            case Qt::Key_Enter:
                Insert("\n");
                return;
            default:
                break;
        }
        const QString typed = event->text();
        // Control characters such as Tab fail the printable test and are ignored, so the parent
        // may use them. Alt is let through, because some layouts type characters with it.
        if (!typed.isEmpty() && !(mods & (Qt::ControlModifier | Qt::MetaModifier)) &&
            typed.front().isPrint()) {
            Insert(typed);
            return;
        }
        event->ignore();
    });
}

int InlineTextEditor::HitIndex(QPointF point) const {
    QTextLayout layout;
    Layout(layout);
    const QPointF p = ToField().map(point);
    int index = int(text_.size());
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Takes the first line whose bottom lies below the point. With lines at 1 to 21 and 21 to
        // 41, y = 25 is on the second; a point above the text falls on the first line and one
        // below it on the last.
        if (p.y() < line.y() + line.height() || i == layout.lineCount() - 1) {
            index = line.xToCursor(p.x());
            break;
        }
    }
    return InlineText::SnapCaret(std::clamp(index, 0, int(text_.size())), Chips());
}

void InlineTextEditor::mousePressEvent(QMouseEvent* event) {
    EventGuard::Run("inline press", [&] {
        event->accept();
        setFocus(Qt::MouseFocusReason);
        SetCaret(HitIndex(event->position()));
    });
}

std::optional<int> InlineTextEditor::DropIndex(QPointF point) const {
    // HitIndex finds an index for any point, however far away, so points outside the widget must
    // be turned away first.
    if (point.x() < 0 || point.y() < 0 || point.x() > width() || point.y() > height()) {
        return std::nullopt;
    }
    return HitIndex(point);
}

void InlineTextEditor::InsertToken(const QString& token, std::optional<int> index) {
    const InlineText::Edit edit = InlineText::InsertToken(U16(text_), caret_, caret_, U16(token), index);
    // Text and caret are both set before the focus is taken, because gaining the focus calls
    // CaretMoved, whose listener may ask for the ink at once.
    text_ = Q(edit.Text);
    caret_ = edit.Caret;
    setFocus(Qt::OtherFocusReason);
    Changed();
}

void InlineTextEditor::SetInsertionMark(std::optional<int> index) {
    // Drag moves arrive in quick succession, mostly at the same index, so only a change repaints.
    if (mark_ != index) {
        mark_ = index;
        update();
    }
}

namespace {

// The key and sample of a dragged field; none for other data.
std::optional<std::pair<std::string, std::string>> FieldOf(const QMimeData* data) {
    if (!data || !data->hasFormat(InlineTextEditor::kFieldMime)) {
        return std::nullopt;
    }
    // The payload comes from outside this widget: bytes that do not parse, or a key that is no
    // string, count as no field. A missing sample becomes an empty one.
    try {
        const QByteArray bytes = data->data(InlineTextEditor::kFieldMime);
        const JsonValue payload = JsonReader::Parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        const JsonValue* key = payload.Find("key");
        const JsonValue* sample = payload.Find("sample");
        if (!key || !key->IsString()) {
            return std::nullopt;
        }
        return std::pair{key->AsString(), sample && sample->IsString() ? sample->AsString() : std::string()};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

void InlineTextEditor::dragEnterEvent(QDragEnterEvent* event) {
    // Qt gives a drag no source when it comes from another program, so such a drag is judged by
    // its text alone.
    if ((event->source() && FieldOf(event->mimeData())) || event->mimeData()->hasText()) {
        event->acceptProposedAction();
        // The entry point is handled as a first move, so the mark appears and the position is
        // judged without waiting for the mouse to move.
        dragMoveEvent(event);
    }
}

void InlineTextEditor::dragMoveEvent(QDragMoveEvent* event) {
    EventGuard::Run("inline drag", [&] {
        const auto field = event->source() ? FieldOf(event->mimeData()) : std::nullopt;
        if (!field && !event->mimeData()->hasText()) {
            event->ignore();
            return;
        }
        const std::optional<int> at = DropIndex(event->position());
        // A marking code goes on a barcode only: no place for it in a text.
        SetInsertionMark(field && std::string_view(field->first).starts_with(InlineText::kMarkingKey)
                             ? std::nullopt
                             : at);
        at ? event->acceptProposedAction() : event->ignore();
    });
}

void InlineTextEditor::dragLeaveEvent(QDragLeaveEvent*) {
    SetInsertionMark(std::nullopt);
}

void InlineTextEditor::dropEvent(QDropEvent* event) {
    EventGuard::Run("inline drop", [&] {
        // The same rule as for the drag: field data counts only when the drag has a source within
        // this program.
        Drop(event->mimeData(), event->position(), event->source() != nullptr)
            ? event->acceptProposedAction()
            : event->ignore();
    });
}

bool InlineTextEditor::Drop(const QMimeData* data, QPointF point, bool fromHere) {
    // Qt sends no leave event after a drop, so the mark is cleared here, before any of the
    // returns.
    SetInsertionMark(std::nullopt);
    const std::optional<int> at = DropIndex(point);
    if (!at || !data) {
        return false;
    }
    // Field keys make fields: only a drag from this program's own rows may carry them.
    if (const auto field = fromHere ? FieldOf(data) : std::nullopt) {
        if (FieldDropped) {
            FieldDropped(field->first, field->second, *at);
        }
        // The field's data is used up here even without a listener; it is not inserted as plain
        // text instead.
        return true;
    }
    if (!data->hasText()) {
        return false;
    }
    // Text from elsewhere is plain text: a "{name}" in it is a chip only when this label
    // has that field.
    QString text = data->text();
    text.replace("\r\n", "\n");
    InsertToken(text, *at);
    return true;
}

void InlineTextEditor::inputMethodEvent(QInputMethodEvent* event) {
    EventGuard::Run("inline input", [&] {
        const QString commit = event->commitString();
        if (event->replacementLength() > 0) {
            // The range to replace is given relative to the caret. In "hello" with the caret at 5,
            // a start of -2 and a length of 2 remove "lo" and leave the caret at 3. Both ends are
            // limited to the text.
            const int from = std::clamp(caret_ + event->replacementStart(), 0, int(text_.size()));
            const int length = std::min(event->replacementLength(), int(text_.size()) - from);
            text_.remove(from, length);
            caret_ = from;
        }
        // The composed text is updated before the commit goes in: Insert leads to a new measure
        // and layout, which would otherwise show the old composition beside the committed text.
        preedit_ = event->preeditString();
        setProperty(UField::kComposingProperty, !preedit_.isEmpty());
        if (!commit.isEmpty()) {
            Insert(commit);
        } else {
            // Composed text is not part of the field's text yet, so it only needs a repaint.
            update();
        }
        event->accept();
    });
}

QVariant InlineTextEditor::inputMethodQuery(Qt::InputMethodQuery query) const {
    switch (query) {
        case Qt::ImEnabled:
            return true;
        case Qt::ImCursorPosition:
        // The anchor equals the cursor because there is no selection. Both index the whole text,
        // which is what the surrounding text query returns.
        case Qt::ImAnchorPosition:
            return caret_;
        case Qt::ImSurroundingText:
            return text_;
        case Qt::ImCursorRectangle: {
            QTextLayout layout;
            Layout(layout);
            const QTextLine line = layout.lineForTextPosition(caret_);
            const double x = line.isValid() ? line.cursorToX(caret_) : 1;
            const QRectF r(x, line.isValid() ? line.y() : 1, 1,
                           line.isValid() ? line.height() : place_.FontPx);
            // Qt expects widget coordinates, so the caret's rectangle is turned with the frame;
            // the input method's window then opens beside the caret.
            return ToField().inverted().mapRect(r);
        }
        default:
            return QWidget::inputMethodQuery(query);
    }
}

// --- The editing ---------------------------------------------------------------------

InlineEditing::InlineEditing(PaperCanvas& canvas, Reporter report)
    : canvas_(canvas), report_(std::move(report)) {
    if (CanvasView::Engine* engine = canvas_.View().Editor()) {
        // A change to the document, such as an undo, may move or resize the element being edited,
        // so the frame is worked out again.
        changed_ = engine->Changed.Subscribe([this] { FollowTypedText(); });
    }
    zoomed_ = canvas_.View().ZoomChanged.Subscribe([this] { Place(); });
    // A press on the canvas first commits the open text. The answer is false when the text was
    // refused or is still being composed.
    canvas_.BeforePress = [this] { return End(false); };
}

InlineEditing::~InlineEditing() {
    if (CanvasView::Engine* engine = canvas_.View().Editor()) {
        engine->Changed.Unsubscribe(changed_);
    }
    canvas_.View().ZoomChanged.Unsubscribe(zoomed_);
    // These callbacks hold this object and must be gone before the field they read is deleted. An
    // open draft is dropped, not committed.
    canvas_.BeforePress = nullptr;
    canvas_.InlineInk = nullptr;
    canvas_.SetInlinePreview(std::nullopt);
    delete field_;
}

void InlineEditing::Begin(const std::string& id, bool fresh) {
    // An editing that cannot be committed stays open and the new one does not start. The tree is
    // read only after this, because the commit may change the document.
    if (!End(false)) {
        return;
    }
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    const JsonValue* element = nullptr;
    if (elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            if (ElementOperations::IdOf(e) == id) {
                element = &e;
                break;
            }
        }
    }
    if (!element || ValueRules::S(*element, "kind") != "text" || !AuthoringValues::Editable(*element)) {
        return;
    }
    id_ = id;
    fresh_ = fresh;
    // Together with the generation this identifies the document the draft belongs to; End compares
    // both before it writes.
    documentId_ = ValueRules::S(*tree, "id");
    generation_ = engine->DocumentBase().Generation();
    pending_.clear();
    field_ = new InlineTextEditor(&canvas_);
    field_->setObjectName(QString::fromStdString("editor.inline." + documentId_ + "." + id_));
    field_->setAccessibleName("Текст на этикетке");
    // The document is looked up at each call, so fields added to it during the editing turn into
    // chips too, as do the pending ones.
    field_->Names = [this] {
        CanvasView::Engine* e = canvas_.View().Editor();
        return InlineText::FieldNames(e ? e->DocumentBase().View() : nullptr, pending_);
    };
    field_->EscapePressed = [this] {
        Escape();
        canvas_.setFocus();
    };
    field_->CommitPressed = [this] {
        if (End(false)) {
            canvas_.setFocus();
        }
    };
    // The text is loaded before TextChanged is set, so loading does not start a measure;
    // FollowTypedText is called once below, when all is connected. Names has to be set already,
    // since the caret is snapped to the chips.
    field_->SetText(QString::fromStdString(ValueRules::S(*element, "text")));
    field_->SetCaret(int(field_->Text().size()));
    field_->TextChanged = [this] { FollowTypedText(); };
    field_->FieldDropped = [this](const std::string& key, const std::string& sample, int index) {
        DropField(key, sample, index);
    };
    field_->FieldPicked = [this](const std::string& element, const std::string& key,
                                 const std::string& sample) { return InsertPicked(element, key, sample); };
    if (FocusGuards) {
        FocusGuards(true);
    }
    field_->CaretMoved = [this] { canvas_.update(); };
    canvas_.SetInlineId(id_);
    canvas_.InlineInk = [this]() -> std::optional<MmRect> {
        const std::optional<QRectF> ink = field_ ? field_->Ink() : std::nullopt;
        if (!ink) {
            return std::nullopt;
        }
        // The rectangle carries the ink as Ink() gives it, in the canvas widget's pixels.
        return MmRect{ink->x(), ink->y(), ink->width(), ink->height()};
    };
    // Measured and placed before it is shown, so the field does not appear at a wrong position
    // first.
    FollowTypedText();
    field_->show();
    field_->setFocus(Qt::OtherFocusReason);
}

// A copy of the document with the pending fields added, so a draft can be measured with tokens the
// document does not know yet. The document itself stays untouched. "variables" that is missing or
// no array is replaced by a new one, since Push needs an array.
JsonValue InlineEditing::InlineDocument() const {
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    JsonValue document = tree ? *tree : JsonValue::MakeObject();
    if (!pending_.empty()) {
        JsonValue* variables = document.Find("variables");
        if (!variables || !variables->IsArray()) {
            document.Set("variables", JsonValue::MakeArray({}));
            variables = document.Find("variables");
        }
        for (const JsonValue& field : pending_) {
            variables->Push(field);
        }
    }
    return document;
}

// Works out the frame the typed text needs and moves the field there. It runs after each edit of
// the text and each change of the document. Without a FollowText callback, a matching element or
// an automatic frame there is no preview, and Place uses the element itself.
void InlineEditing::FollowTypedText() {
    if (!field_) {
        return;
    }
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    const JsonValue* element = nullptr;
    if (FollowText && elements && elements->IsArray()) {
        for (const JsonValue& e : elements->Items()) {
            if (ElementOperations::IdOf(e) == id_) {
                element = &e;
                break;
            }
        }
    }
    std::optional<JsonValue> preview;
    // A fixed frame keeps its size.
    if (element && AuthoringValues::Flag(*element, "frameAuto", false)) {
        try {
            // The view passed on points into this string, so it is held in a local for as long as
            // the call runs.
            const QString typed = field_->Text();
            preview = FollowText(InlineDocument(), *element,
                                 std::u16string_view(reinterpret_cast<const char16_t*>(typed.utf16()),
                                                     size_t(typed.size())));
        } catch (const std::exception&) {
            preview = preview_;  // a text that cannot be measured keeps the last frame
        }
    }
    // The canvas is told only of a real change, but the field is placed every time, because the
    // element in the document may have moved.
    if (preview != preview_) {
        preview_ = std::move(preview);
        canvas_.SetInlinePreview(preview_);
    }
    Place();
}

std::optional<std::string> InlineEditing::TokenFor(const std::string& key, const std::string& sample) {
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    // The pending fields go in beside the document's, so both are known when the token is chosen.
    // A message may come with or without a token.
    const InlineText::Token token = InlineText::TokenFor(tree, pending_, key, sample);
    if (token.Message && DataMessage) {
        DataMessage(*token.Message);
    }
    return token.Text;
}

void InlineEditing::InsertToken(const std::string& token, std::optional<int> index) {
    // The field is tested again because the message callback in TokenFor has run since the
    // caller's test.
    if (field_) {
        field_->InsertToken(QString::fromStdString(token), index);
    }
}

void InlineEditing::DropField(const std::string& key, const std::string& sample, std::optional<int> index) {
    if (!field_) {
        return;
    }
    // A drop has no caller that could show an error, so it goes to the reporter. InsertPicked lets
    // its errors pass to its caller.
    try {
        if (const std::optional<std::string> token = TokenFor(key, sample)) {
            InsertToken(*token, index);
        }
    } catch (...) {
        if (report_) {
            report_(std::current_exception());
        }
    }
}

// The answer tells whether the pick belonged to this editing, not whether text went in: it is true
// for the edited element even when no token was found.
bool InlineEditing::InsertPicked(const std::string& id, const std::string& key, const std::string& sample) {
    if (!field_ || id != id_) {
        return false;
    }
    if (const std::optional<std::string> token = TokenFor(key, sample)) {
        InsertToken(*token, std::nullopt);
    }
    return true;
}

void InlineEditing::Place() {
    if (!field_) {
        return;
    }
    // The preview wins over the document, whose element still has the frame of the old text. If
    // the element is gone, the field stays where it is.
    if (preview_) {
        field_->Place(InlineText::Place(canvas_.View(), *preview_));
        return;
    }
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    if (!elements || !elements->IsArray()) {
        return;
    }
    for (const JsonValue& e : elements->Items()) {
        if (ElementOperations::IdOf(e) == id_) {
            field_->Place(InlineText::Place(canvas_.View(), e));
            return;
        }
    }
}

// Closes the editing and returns true once nothing is open. False means that the field stays: text
// is still being composed, or the commit failed. The commit can raise further calls to End, which
// return at once through the ending flag.
bool InlineEditing::End(bool discard) {
    if (!field_ || ending_) {
        return true;
    }
    if (field_->Composing() && !discard) {
        if (report_) {
            report_(std::make_exception_ptr(PraloError("TEXT_COMPOSITION", "Завершите ввод текста")));
        }
        return false;
    }
    ending_ = true;
    CanvasView::Engine* engine = canvas_.View().Editor();
    const JsonValue* tree = engine ? engine->DocumentBase().View() : nullptr;
    std::optional<std::pair<std::string, int>> committed;
    // A draft for a document that has since been replaced is dropped without an error, and Ended
    // is not called for it.
    if (!discard && engine && tree && engine->DocumentBase().Generation() == generation_ &&
        ValueRules::S(*tree, "id") == documentId_) {
        try {
            const std::string text = InlineText::Checked(
                std::u16string(reinterpret_cast<const char16_t*>(field_->Text().utf16()),
                               size_t(field_->Text().size())));
            // Only pending fields chosen for this text go into the document, together with the
            // text in the same Edit call. After a failure the whole pending list is still there
            // for the next attempt.
            const std::vector<JsonValue> kept = InlineText::FieldsKept(pending_, text);
            const std::string id = id_;
            engine->Edit([&](JsonValue& t) { InlineText::ApplyDraft(t, id, text, kept); });
            committed = std::pair<std::string, int>(id, field_->Caret());
        } catch (...) {
            if (report_) {
                report_(std::current_exception());
            }
            // The draft survives a refusal: the field takes the focus back and the flag is
            // cleared, so the text can be corrected and committed again.
            field_->setFocus();
            ending_ = false;
            return false;
        }
    }
    pending_.clear();
    if (FocusGuards) {
        FocusGuards(false);
    }
    preview_.reset();
    canvas_.SetInlinePreview(std::nullopt);
    canvas_.InlineInk = nullptr;
    InlineTextEditor* field = field_;
    // The pointer is cleared before the field is hidden, because hiding takes the focus away and
    // calls back into code that tests it.
    field_ = nullptr;
    field->hide();
    // End may be running inside the field's own key handler, so the field is deleted only when
    // control is back in the event loop.
    field->deleteLater();
    id_.clear();
    fresh_ = false;
    refused_.reset();
    canvas_.SetInlineId("");
    ending_ = false;
    // Called last, with all state reset, so the listener may begin another editing at once. The id
    // and caret were copied while the field still existed.
    if (committed && Ended)
        Ended(committed->first, committed->second);
    return true;
}

// Escape commits like a press on the canvas. If the text is refused it is remembered, and a second
// Escape with the same text drops the draft; an edit in between leads to a new attempt. A newly
// drawn element left empty is dropped at the first Escape.
void InlineEditing::Escape() {
    if (!field_) {
        return;
    }
    // Copied because End resets the flag, which is still needed afterwards to decide whether the
    // new element goes too.
    const bool fresh = fresh_;
    const bool leaveOut = !field_->Composing() && refused_ && *refused_ == field_->Text();
    if ((fresh && field_->Text().isEmpty()) || leaveOut) {
        if (End(true) && fresh) {
            // The text element just drawn holds nothing: it goes with the step that made it.
            if (CanvasView::Engine* engine = canvas_.View().Editor()) {
                engine->History(false);
            }
        }
        return;
    }
    const QString typed = field_->Text();
    // Only a real refusal is remembered: after a commit the field is gone, and unfinished
    // composition says nothing about the text.
    if (!End(false) && field_ && !field_->Composing()) {
        refused_ = typed;
    }
}

}  // namespace daduz
