/*
 * Lets the user describe a whole layout of guides and see it drawn while typing. Form builds the
 * fields and toggles from a table of sections, and every edit, toggle or colour change leads to
 * Refresh. Refresh parses the texts into a copy of the record, marks the faulty field, feeds the
 * preview and enables or disables the apply button. Submit parses again, this time into the record
 * itself, and closes with "apply", after which the waiting Show returns that record. The order of
 * construction matters: Refresh does nothing until the fields, preview, error line and apply
 * button all exist.
 */
#include "app/authoring/GuideLayoutWindow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

#include "authoring/ColorCodes.h"
#include "authoring/GuideLayout.h"
#include "authoring/GuideRules.h"
#include "authoring/InspectorFill.h"
#include "core/culture/RussianCulture.h"
#include "core/document/AuthoringValues.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

constexpr const char* kTitle = "Новый макет направляющих";

// Flag is the record's boolean that switches the group on, and also the key of its toggle; the
// field keys index fields_ and notes_ and name the sizes in the record.
struct Section {
    const char* Flag;
    const char* Title;
    std::vector<std::pair<const char*, const char*>> Fields;  // key, caption
};

// The ten field keys must cover GuideLayout::Fields(): Refresh returns early while fields_ holds
// fewer entries than that list. Show also relies on "columns" being among them.
const std::vector<Section>& Sections() {
    static const std::vector<Section> sections = {
        {"columnsEnabled", "Столбцы", {{"columns", "Количество"}, {"columnWidthMM", "Ширина"}, {"gapX", "Интервал"}}},
        {"rowsEnabled", "Строки", {{"rows", "Количество"}, {"rowHeightMM", "Высота"}, {"gapY", "Интервал"}}},
        {"marginsEnabled", "Поля", {{"top", "Сверху"}, {"left", "Слева"}, {"bottom", "Снизу"}, {"right", "Справа"}}},
    };
    return sections;
}

// Accepts the null that Find gives for a missing key and falls back to the default colour;
// transparency is dropped so that the guides stay visible in the preview.
QColor Opaque(const JsonValue* color) {
    const Rgba c = ColorCodes::Read(color && color->IsObject() ? *color : GuideRules::DefaultColor());
    return QColor::fromRgbF(c.R, c.G, c.B, 1);
}

}  // namespace

GuidePreview::GuidePreview(InterfaceStyles& styles, double widthMM, double heightMM, QWidget* parent)
    : TokenWidget(styles, parent), width_(widthMM), height_(heightMM) {
    setObjectName("guide-layout.preview");
    setMinimumSize(120, 120);
}

// Only stores the data and asks for a repaint; the drawing happens later in paintEvent, which also
// runs on a resize and so needs the guides kept.
void GuidePreview::Show(JsonValue guides, QColor color) {
    guides_ = std::move(guides);
    color_ = color;
    update();
}

QRectF GuidePreview::LabelRect() const {
    // A damaged outline of no size still draws as a 1 mm label.
    const double w0 = std::isfinite(width_) ? std::max(1.0, width_) : 1;
    const double h0 = std::isfinite(height_) ? std::max(1.0, height_) : 1;
    // Leaves 24 pixels free on each side and takes the smaller scale so that the proportions hold.
    // A 100 × 50 mm label in a 248 × 248 control gets min(200 / 100, 200 / 50) = 2, so it is 200 ×
    // 100 pixels at (24, 74).
    const double scale = std::min((width() - 48) / w0, (height() - 48) / h0);
    // Written as a negation so that NaN is refused too; a control of 48 pixels or less in either
    // direction also ends here.
    if (!(scale > 0))
        return {};
    const double w = w0 * scale, h = h0 * scale;
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

void GuidePreview::paintEvent(QPaintEvent*) {
    const QRectF label = LabelRect();
    if (label.isEmpty())
        return;
    // Has to apply the same 1 mm minimum as LabelRect, otherwise the guides would be scaled
    // differently from the outline.
    const double scale = label.width() / (std::isfinite(width_) ? std::max(1.0, width_) : 1);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Colour("Line"), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(label, 3, 3);
    // Smoothing serves only the rounded outline; left on, it could blur the one-pixel guides. The
    // clip keeps guides beyond the label off the surface around it.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(label);
    p.setPen(QPen(color_, 1));
    p.setBrush(Qt::NoBrush);
    if (!guides_.IsArray())
        return;
    for (const JsonValue& g : guides_.Items()) {
        if (!g.IsObject())
            continue;
        const JsonValue* position = g.Find("positionMM");
        const JsonValue* orientation = g.Find("orientation");
        // A guide with a missing or non-numeric position is skipped rather than drawn at zero.
        const std::optional<double> mm =
            position && position->IsNumber() ? position->ToDouble() : std::nullopt;
        if (!mm)
            continue;
        const double at = *mm * scale;
        if (!std::isfinite(at))
            continue;
        // Half to even, then the pixel's centre: a crisp one-pixel line.
        if (orientation && orientation->IsString() && orientation->AsString() == "vertical") {
            // With the label's left edge at 24 and a scale of 2, a guide at 10.25 mm falls on
            // 44.5, is rounded to 44 and drawn at x = 44.5.
            const double x = std::nearbyint(label.left() + at) + 0.5;
            p.drawLine(QPointF(x, label.top()), QPointF(x, label.bottom()));
        } else {
            // Anything but "vertical", a missing orientation included, is drawn as horizontal and
            // measured down from the top edge.
            const double y = std::nearbyint(label.top() + at) + 0.5;
            p.drawLine(QPointF(label.left(), y), QPointF(label.right(), y));
        }
    }
}

GuideLayoutWindow::GuideLayoutWindow(UiBuilder& builder, double widthMM, double heightMM,
                                     std::string unit, GuideColorEditor colors)
    : width_(widthMM), height_(heightMM), unit_(std::move(unit)), colors_(std::move(colors)),
      record_(GuideLayout::Initial()) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, true, 720, 560);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the guide layout dialog needs the Qt dialog host");
    // The initial record must contain "guideColor", as the result of Find is dereferenced. The
    // button edits this copy, and its callback carries the colour back into the record.
    colorValue_ = std::make_shared<JsonValue>(*record_.Find("guideColor"));
    InterfaceStyles& styles = builder.Styles();

    auto* scroll = new QScrollArea;
    scroll->setObjectName("guide-layout.scroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // Form runs before preview_ and apply_ are set, so a Refresh triggered while it builds returns
    // at once.
    scroll->setWidget(Form(builder));
    scroll->setFixedWidth(262);

    auto* side = new QWidget;
    auto* sideRows = new QVBoxLayout(side);
    sideRows->setContentsMargins(0, 0, 0, 0);
    sideRows->setSpacing(0);
    // The label size is stated in millimetres whatever unit the fields use.
    caption_ = new TokenText(styles, "TextMuted",
                             "Как будет на этикетке, " + RussianCulture::Number(width_, 2, true) + " × " +
                                 RussianCulture::Number(height_, 2, true) + " мм",
                             13);
    caption_->setObjectName("guide-layout.caption");
    caption_->setContentsMargins(20, 16, 20, 12);
    sideRows->addWidget(caption_);
    preview_ = new GuidePreview(styles, width_, height_);
    auto* desk = new QWidget;
    auto* deskMargins = new QVBoxLayout(desk);
    deskMargins->setContentsMargins(20, 0, 20, 20);
    deskMargins->addWidget(new TokenBox(styles, "Desk", std::nullopt, 8, preview_));
    sideRows->addWidget(desk, 1);

    auto* grid = new QWidget;
    auto* columns = new QHBoxLayout(grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(scroll);
    columns->addWidget(DesignKit::Divider(styles, true));
    columns->addWidget(side, 1);

    apply_ = GuideDialogFrame(builder, *window_, kId, kTitle, grid, "Создать", [this] { Submit(); });
    window_->setMinimumSize(600, 480);
    window_->resize(720, 560);
    // The first Refresh that does its work: it draws the starting layout and decides whether the
    // apply button is enabled.
    Refresh();
}

GuideLayoutWindow::~GuideLayoutWindow() = default;

QWidget* GuideLayoutWindow::Form(UiBuilder& builder) {
    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(16, 16, 12, 14);
    rows->setSpacing(8);
    const std::string unitName = InspectorFill::UnitName(unit_);
    // An empty unit counts as millimetres, with steps of 1; other units step by 0.1. Counts below
    // ignore this and step by 1 in any unit.
    const double sizeStep = unit_ == "mm" || unit_.empty() ? 1 : 0.1;
    bool first = true;
    for (const Section& section : Sections()) {
        const std::string flag = section.Flag;
        UButton* toggle = WindowKit::Check(builder, "guide-layout." + flag, section.Title,
                                           AuthoringValues::Flag(record_, flag, false), [this, flag] { Flip(flag); });
        toggle->SetHeightValue(28);
        toggles_[flag] = toggle;
        if (!first)
            rows->addSpacing(6);
        first = false;
        rows->addWidget(toggle);
        for (const auto& [key, caption] : section.Fields) {
            const bool count = GuideLayout::CountField(key);
            // "Ширина, мм": a size says its unit, on the row and on the field alike.
            const std::string label = count ? std::string(caption) : std::string(caption) + ", " + unitName;
            // The record keeps millimetres, so FieldText is given the unit in which to show the
            // size.
            UField* field = builder.Field(std::string("guide-layout.fields.") + key, label,
                                          GuideLayout::FieldText(record_, key, unit_));
            field->setFixedSize(112, 28);
            field->Numeric(std::string("guide-layout.fields.") + key, count ? 1.0 : sizeStep, nullptr,
                           [this] { Refresh(); });
            // Typing is followed through this signal, in addition to the callback given to Numeric
            // above.
            QObject::connect(field, &UField::TextPropertyChanged, field, [this] { Refresh(); });
            fields_[key] = field;
            auto* cell = new QWidget;
            auto* stack = new QVBoxLayout(cell);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(4);
            stack->addWidget(WindowKit::Row(builder, std::string("guide-layout.labels.") + key, label,
                                            field, "", false, 110));
            auto* note = new FieldNote(builder.Styles());
            note->setObjectName(QString::fromStdString(std::string("guide-layout.notes.") + key));
            stack->addWidget(note);
            notes_[key] = note;
            rows->addWidget(cell);
        }
    }
    rows->addSpacing(4);
    color_ = GuideColorButton::Make(builder, "guide-layout", colorValue_, colors_,
                                    [this] { return static_cast<QWidget*>(window_); }, [this] {
                                        // The record has to receive the colour first, because
                                        // Refresh takes the preview colour from a copy of it.
                                        record_.Set("guideColor", *colorValue_);
                                        Refresh();
                                    });
    color_->setFixedWidth(112);
    rows->addWidget(WindowKit::Row(builder, "guide-layout.color.daduz", "Цвет", color_, "", false, 110));
    // Not one of the sections, but its state is a boolean of the same record, so it goes through
    // Flip and reaches the caller with the layout.
    UButton* replace = WindowKit::Check(builder, "guide-layout.replace", "Удалить существующие направляющие",
                                        false, [this] { Flip("replace"); });
    toggles_["replace"] = replace;
    rows->addWidget(replace);
    error_ = builder.Daduz("guide-layout.error", "", "secondary");
    error_->hide();
    rows->addWidget(error_);
    rows->addStretch(1);
    return form;
}

// The record decides, and the toggle is then set to match. A flag absent from the record reads as
// false, so its first flip writes true. The key must be in toggles_, or at() throws.
void GuideLayoutWindow::Flip(const std::string& key) {
    const bool on = !AuthoringValues::Flag(record_, key, false);
    record_.Set(key, JsonValue::Bool(on));
    toggles_.at(key)->SetSelected(on);
    Refresh();
}

std::map<std::string, std::string, std::less<>> GuideLayoutWindow::Texts() const {
    std::map<std::string, std::string, std::less<>> texts;
    for (const auto& [key, field] : fields_)
        texts[key] = field->Text();
    return texts;
}

void GuideLayoutWindow::Refresh() {
    // Called while the form is being built: the fields come one by one.
    if (fields_.size() < GuideLayout::Fields().size() || !apply_ || !preview_ || !error_)
        return;
    // Parsing goes into a copy so that half-typed numbers do not reach record_; toggles and colour
    // are already in it.
    JsonValue copy = record_;
    const std::optional<GuideLayout::Problem> problem = GuideLayout::Read(Texts(), copy, unit_, width_, height_);
    for (const auto& [key, field] : fields_) {
        // Read reports one problem at a time, so at most one field is marked and the notes of the
        // others are cleared. After a correction, the next faulty field shows up in the same way.
        const bool faulty = problem && problem->Key == key;
        field->SetInvalid(faulty);
        notes_.at(key)->Error(faulty ? problem->Message : "");
    }
    // With a problem the guides become an empty array, and the preview shows the bare label
    // instead of an outdated layout.
    JsonValue guides = problem ? JsonValue::MakeArray() : GuideLayout::Build(width_, height_, copy);
    // A parsing problem takes precedence; valid numbers that yield no guides get the general hint
    // instead. With 0 guides and no problem the text is kNoGuides and the apply button is
    // disabled; with 4 guides it is empty and the button enabled.
    const std::string message = problem ? problem->Message : guides.Size() == 0 ? kNoGuides : "";
    error_->SetText(message);
    error_->setVisible(!message.empty());
    apply_->setEnabled(message.empty());
    preview_->Show(std::move(guides), Opaque(copy.Find("guideColor")));
}

void GuideLayoutWindow::Submit() {
    // Read gives a value only when something is wrong, so Build runs only on a record that was
    // parsed in full. Reading into record_ here is what puts the typed sizes into the result.
    if (GuideLayout::Read(Texts(), record_, unit_, width_, height_) ||
        GuideLayout::Build(width_, height_, record_).Size() == 0) {
        // Shows the reason for the refusal and leaves the dialog open.
        Refresh();
        return;
    }
    window_->Close(std::string("apply"));
}

Task<std::optional<JsonValue>> GuideLayoutWindow::Show(UiWindow& owner) {
    // The count of columns first, ready to be typed over.
    QPointer<QtDialogWindow> window(window_);
    UField* first = fields_.at("columns");
    // Runs from the event loop once the wait below has begun; the guard covers a window destroyed
    // before then, when the field would be gone as well.
    QTimer::singleShot(0, window_, [window, first] {
        if (!window)
            return;
        first->FocusAndSelect();
    });
    const std::optional<std::string> closed =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    if (closed != std::string("apply"))
        co_return std::nullopt;
    // Returning a member copies it, so the window's own record stays intact.
    co_return record_;
}

}  // namespace daduz
