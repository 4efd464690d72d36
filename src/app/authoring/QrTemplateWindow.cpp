/*
 * Builds a dialog of three columns, a template list, a form and a live preview, and returns the
 * text to put in the QR code. form_ holds the chosen template and the typed values; the widgets
 * only show it. Choosing a template or a Wi-Fi option changes form_ and calls Redraw, which makes
 * all form rows anew, while typing calls only DrawPreview. The encoder given to form_ leaves its
 * result in symbol_, which DrawPreview paints. Insert asks form_ for the finished text and closes
 * the dialog with it, or shows the marks and moves the focus.
 */
#include "app/authoring/QrTemplateWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

constexpr int kPreview = 150;

}  // namespace

// Fits the symbol into the picture by the smaller of the two ratios and centres it, so width and
// height keep their proportion. A 30 x 20 symbol in 150 x 150 gives min(5, 7.5) = 5, so it takes
// 150 x 100 and starts at (0, 25). A symbol with no width or height leaves the picture plain
// white, and the test also keeps zero out of the division.
QPixmap QrTemplateWindow::Picture(const BarcodeRecord& symbol, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    const double w = symbol.EngineWidth();
    const double h = symbol.EngineHeight();
    if (w > 0 && h > 0) {
        QPainter painter(&image);
        const double scale = std::min(width / w, height / h);
        painter.translate((width - w * scale) / 2, (height - h * scale) / 2);
        for (const VectorRect& r : symbol.Rects())
            painter.fillRect(QRectF(r.X * scale, r.Y * scale, r.W * scale, r.H * scale), Qt::black);
    }
    return QPixmap::fromImage(image);
}

QrTemplateWindow::QrTemplateWindow(UiBuilder& builder, std::optional<std::string> content,
                                   std::string confirm, Encode encode)
    : builder_(builder), encode_(std::move(encode)),
      form_(std::move(content), [this](const std::string& text) {
          // form_ learns only whether the text could be encoded; the symbol itself stays in
          // symbol_, so the preview can paint it without encoding again. A text that cannot be
          // encoded empties symbol_.
          symbol_ = encode_(text);
          return symbol_.has_value();
      }) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 920, 600);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the QR template window needs the Qt dialog host");
    window_->SetMinimum(860, 520);
    InterfaceStyles& styles = builder.Styles();

    auto* list = new QWidget;
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(10, 10, 10, 10);
    listLayout->setSpacing(2);
    for (const QrTemplates::Template& t : QrTemplates::All()) {
        const std::string key = t.Key;
        UButton* row = builder.Button("qr-template.templates." + key, t.Title, [this, key] {
            form_.Show(key);
            Redraw();
        }, std::nullopt, "row", "", 46);
        row->ChangeLook([](UButton::Look& look) { look.FillsWidth = true; });
        listLayout->addWidget(row);
        templates_[key] = row;
    }
    listLayout->addStretch(1);
    auto* listScroll = new UScroll(builder, "qr-template.types.scroll");
    listScroll->setWidgetResizable(true);
    listScroll->setWidget(list);
    UPanel* types = builder.Panel("qr-template.types", "Шаблоны", listScroll, "body");
    types->setFixedWidth(256);

    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(20, 16, 16, 16);
    formLayout->setSpacing(8);
    heading_ = new TokenText(styles, "Text", "", 15);
    heading_->SetBold(true);
    formLayout->addWidget(heading_);
    auto* rowsHolder = new QWidget;
    rows_ = new QVBoxLayout(rowsHolder);
    rows_->setContentsMargins(0, 4, 0, 0);
    rows_->setSpacing(8);
    formLayout->addWidget(rowsHolder);
    formLayout->addStretch(1);
    auto* formScroll = new UScroll(builder, "qr-template.scroll");
    formScroll->setWidgetResizable(true);
    formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    formScroll->setWidget(form);

    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(20, 16, 20, 16);
    previewLayout->addWidget(new TokenText(styles, "TextMuted", "Как будет выглядеть", 13));
    auto* layers = new QWidget;
    layers->setFixedSize(kPreview, kPreview);
    auto* layersLayout = new QGridLayout(layers);
    layersLayout->setContentsMargins(0, 0, 0, 0);
    preview_ = new QLabel;
    preview_->setObjectName("qr-template.preview");
    preview_->setFixedSize(kPreview, kPreview);
    placeholder_ = new TokenText(styles, "TextMuted", "Нет данных", 12);
    placeholder_->SetCentred(true);
    overflow_ = new TokenText(styles, "ErrorText", "Не помещается", 12);
    overflow_->SetCentred(true);
    overflow_->setObjectName("qr-template.overflow");
    // All three share one grid cell and lie on top of each other; DrawPreview chooses by
    // visibility which of them is seen.
    layersLayout->addWidget(preview_, 0, 0);
    layersLayout->addWidget(placeholder_, 0, 0);
    layersLayout->addWidget(overflow_, 0, 0);
    previewLayout->addWidget(new TokenBox(styles, "Desk", std::nullopt, 8, layers), 0,
                             Qt::AlignHCenter);
    payload_ = new TokenText(styles, "TextMuted", "", 11);
    payload_->setObjectName("qr-template.payload");
    payload_->SetWrap(true);
    previewLayout->addWidget(payload_);
    previewLayout->addStretch(1);
    preview->setFixedWidth(240);

    auto* middle = new QWidget;
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    middleLayout->setSpacing(0);
    middleLayout->addWidget(types);
    middleLayout->addWidget(DesignKit::Divider(styles, true));
    middleLayout->addWidget(formScroll, 1);
    middleLayout->addWidget(DesignKit::Divider(styles, true));
    middleLayout->addWidget(preview);

    UButton* cancel = builder.Button("qr-template.cancel", "Отмена", [this] { window_->Close(); },
                                     std::nullopt, "button", "", 28);
    confirm_ = builder.Button("qr-template.insert", confirm, [this] { Insert(); }, std::nullopt,
                              "button", "primary", 28);
    for (UButton* b : {cancel, confirm_})
        b->setMinimumWidth(88);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(middle, 1);
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(DesignKit::Footer(nullptr, cancel, confirm_));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, kTitle, builder.Panel("qr-template.root", kTitle, body, "body"),
        false));
    // The first Redraw needs the heading, the rows layout, the preview labels and the confirm
    // button, so it runs after all of them are made.
    Redraw();
    window_->resize(920, 600);
}

QrTemplateWindow::~QrTemplateWindow() {
    *alive_ = false;
}

// Finds a field of the template now shown, or null if it has none by that key. The pointer holds
// only until the next Redraw, which deletes the fields.
UField* QrTemplateWindow::Field(const std::string& key) const {
    const auto found = fields_.find(key);
    return found == fields_.end() ? nullptr : found->second;
}

UButton* QrTemplateWindow::Template(const std::string& key) const {
    const auto found = templates_.find(key);
    return found == templates_.end() ? nullptr : found->second;
}

TokenText* QrTemplateWindow::Note(const std::string& key) const {
    const auto found = notes_.find(key);
    return found == notes_.end() ? nullptr : found->second;
}

void QrTemplateWindow::Redraw() {
    for (auto& [key, row] : templates_)
        row->SetSelected(key == form_.Template());
    // The maps hold plain pointers to widgets inside the rows, so they are emptied before those
    // widgets go.
    fields_.clear();
    notes_.clear();
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // Deleting a layout item leaves its widget alive, so both are deleted. A row's caption,
        // control and note are children of the row widget and go with it.
        delete item->widget();
        delete item;
    }
    InterfaceStyles& styles = builder_.Styles();
    heading_->SetText(form_.Current().Title);
    const std::string key = form_.Template();
    // Puts a row together: the caption in a column at least 130 wide, the control beside it and,
    // when note names a key, a hidden error line below the control that Mark fills later. An empty
    // note gives no such line. top moves the caption level with the upper edge of a tall control.
    const auto addRow = [&](const std::string& caption, QWidget* control, const std::string& note,
                            bool top = false) {
        auto* row = new QWidget;
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setColumnMinimumWidth(0, 130);
        grid->setColumnStretch(1, 1);
        grid->addWidget(new TokenText(styles, "TextMuted", caption, 13), 0, 0,
                        top ? Qt::AlignTop : Qt::AlignVCenter);
        auto* stack = new QVBoxLayout;
        stack->setSpacing(4);
        stack->addWidget(control);
        if (!note.empty()) {
            auto* text = new TokenText(styles, "ErrorText", "", 12);
            text->setObjectName(QString::fromStdString("qr-template.note." + note));
            text->SetWrap(true);
            text->hide();
            stack->addWidget(text);
            notes_[note] = text;
        }
        grid->addLayout(stack, 0, 1);
        rows_->addWidget(row);
    };
    for (const QrTemplates::Field& field : form_.Fields()) {
        // The protection buttons come just ahead of the password field. Their row has no entry in
        // fields_ or notes_, so Mark passes over it.
        if (key == "wifi" && field.Key == "password") {
            auto* choices = new QWidget;
            auto* line = new QHBoxLayout(choices);
            line->setContentsMargins(0, 0, 0, 0);
            for (const auto& [value, label] : QrTemplates::WifiSecurityChoices()) {
                const std::string chosen = value;
                UButton* b = builder_.Button("qr-template.wifi.security." + value, label,
                                             [this, chosen] {
                                                 // A new protection needs a full Redraw, as it
                                                 // decides the selected button and whether the
                                                 // password warning below is there.
                                                 form_.SetSecurity(chosen);
                                                 Redraw();
                                             },
                                             std::nullopt, "button", "", 28);
                b->SetSelected(form_.Security() == value);
                line->addWidget(b);
            }
            addRow("Защита", choices, "");
        }
        const std::string inputId = "qr-template.field." + key + "." + field.Key;
        UField* input = field.Multiline
                            ? builder_.MultiLineField(inputId, field.Title, form_.Value(field.Key))
                            : builder_.Field(inputId, field.Title, form_.Value(field.Key));
        input->SetPlaceholder(field.Title);
        const double height = !field.Multiline ? 28 : key == "text" ? 120 : 70;
        input->ChangeLook([height](UField::Look& look) { look.MinHeightOverride = height; });
        input->setFixedHeight(static_cast<int>(height));
        if (field.Key == "password") {
            // Shown in plain text as it is stored in the label; never written to any log.
            input->setEnabled(form_.PasswordEnabled());
        }
        const std::string fieldKey = field.Key;
        // Typing refreshes only the preview and the marks; a Redraw here would delete the field
        // being typed in. The field is also the connection's context, so the handler goes with it.
        QObject::connect(input, &UField::TextPropertyChanged, input, [this, input, fieldKey] {
            form_.Type(fieldKey, input->Text());
            DrawPreview();
        });
        fields_[field.Key] = input;
        addRow(field.Title, input, field.Key, field.Multiline);
        if (!field.Hint.empty()) {
            // The left margin equals the caption column's minimum width, so the hint sits under
            // the control.
            auto* hint = new TokenText(styles, "TextMuted", field.Hint, 12);
            hint->setContentsMargins(130, 0, 0, 0);
            rows_->addWidget(hint);
        }
    }
    if (key == "wifi") {
        const bool hidden = form_.Value("hidden") == "true";
        UButton* check = builder_.Button("qr-template.wifi.hidden", "Скрытая сеть", [this] {
            form_.ToggleHidden();
            Redraw();
        }, std::nullopt, "button", "", 28);
        check->SetSelected(hidden);
        rows_->addWidget(check, 0, Qt::AlignLeft);
        if (form_.Security() != "nopass") {
            auto* warning = new TokenText(styles, "TextMuted", "Пароль хранится в файле открытым текстом", 12);
            warning->setToolTip("Пароль будет виден в файле этикетки и в QR-коде");
            rows_->addWidget(warning);
        }
    }
    DrawPreview();
}

void QrTemplateWindow::DrawPreview() {
    const QrForm::Preview preview = form_.Draw();
    payload_->SetText(preview.Payload);
    preview_->setVisible(preview.Symbol);
    // The flag and the symbol are tested apart, because an empty symbol_ must not be read. When
    // the label is hidden it simply keeps its old picture.
    if (preview.Symbol && symbol_)
        preview_->setPixmap(Picture(*symbol_, kPreview, kPreview));
    placeholder_->setVisible(preview.Placeholder);
    overflow_->setVisible(preview.Overflow);
    Mark();
}

void QrTemplateWindow::Mark() {
    for (auto& [key, field] : fields_) {
        const QrForm::FieldMark mark = form_.Mark(key);
        field->SetInvalid(mark.Error);
        if (TokenText* note = Note(key)) {
            note->SetText(mark.Note.value_or(""));
            note->setVisible(mark.Note.has_value());
        }
    }
    // Only an overflow turns the button off. A field marked in error leaves it on, so a press can
    // still reach Insert, which shows the marks and moves the focus.
    confirm_->setEnabled(!form_.Overflow());
}

// A refusal keeps the dialog open: the preview and marks are drawn from what Confirm left in
// form_, then the focus goes to the field it names. That key may have no field in the shown rows,
// so Field's null is tested.
void QrTemplateWindow::Insert() {
    const QrForm::Insert insert = form_.Confirm();
    if (insert.Content) {
        window_->Close(std::optional<std::string>(*insert.Content));
        return;
    }
    DrawPreview();
    if (insert.Focus) {
        if (UField* field = Field(*insert.Focus))
            field->Editor()->setFocus();
    }
}

Task<std::optional<std::string>> QrTemplateWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    // Runs from the event loop, after the dialog has been asked to open. It looks into fields_
    // only then, as a Redraw in between would have replaced the widgets.
    QTimer::singleShot(0, window_, [this, window] {
        if (window && !fields_.empty())
            fields_.begin()->second->Editor()->setFocus();
    });
    co_return co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_,
                                                                                          owner);
}

Task<std::optional<std::string>> QrTemplateWindow::Edit(UiBuilder& builder, UiWindow& owner,
                                                        std::optional<std::string> content,
                                                        std::string confirm, Encode encode) {
    // The window lives in this coroutine's frame until the dialog is closed. It keeps builder by
    // reference and uses it at each Redraw, so builder must last as long.
    QrTemplateWindow window(builder, std::move(content), std::move(confirm), std::move(encode));
    Task<std::optional<std::string>> shown = window.Show(owner);
    co_return co_await std::move(shown);
}

}  // namespace daduz
