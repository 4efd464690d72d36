/*
 * Builds and runs the dialog that edits one barcode's value, either as free text or as a chip
 * standing for a bound variable. Each edit goes through Check, which validates the value, updates
 * the messages, the save button and the preview, and keeps the resulting element in candidate_.
 * Submit checks once more and closes with "save"; Show waits for the close and turns the stored
 * state into a Result. bound_ decides which input counts, and it only goes from true to false,
 * when the variable is taken out.
 */
#include "app/authoring/BarcodeValueWindow.h"

#include "app/authoring/BarcodeSample.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/authoring/QrTemplateWindow.h"
#include "authoring/BarcodeValueCheck.h"
#include "barcode/BarcodeRules.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// The rounded box a variable chip sits in, in the variable colours of the theme.
class ChipBox final : public QWidget {
  public:
    ChipBox(bool dark) : dark_(dark) { setFixedHeight(26); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(dark_ ? "#8A6A2A" : "#E7C35A"), 1));
        p.setBrush(QColor(dark_ ? "#4A3A1C" : "#FFF3DC"));
        // The half-pixel inset keeps the one-pixel outline inside the widget and on whole pixels.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

  private:
    bool dark_;
};

QColor VariableInk(bool dark) { return QColor(dark ? "#F5CE85" : "#8A5300"); }

}  // namespace

// bound_ is read from the member binding_, not from the parameter, which has been moved from by
// then. This relies on binding_ being declared before bound_ in the class.
BarcodeValueWindow::BarcodeValueWindow(UiBuilder& builder, JsonValue snapshot,
                                       std::optional<BarcodeValueCheck::Binding> binding)
    : builder_(builder), snapshot_(std::move(snapshot)), binding_(std::move(binding)),
      bound_(binding_.has_value()) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 440, 300);
    // made_ owns the dialog; window_ is a plain pointer to the same object under its Qt type, so
    // it must not be deleted or used after made_ is gone.
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the barcode value dialog needs the Qt dialog host");
    InterfaceStyles& styles = builder.Styles();
    const std::string kind = ValueRules::S(snapshot_, "kind");
    const JsonValue* current = snapshot_.Find("barcodeValue");

    auto* form = new QWidget;
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(20, 16, 20, 16);
    rows->setSpacing(8);
    const auto row = [&](const char* caption, QWidget* control) {
        auto* line = new QWidget;
        auto* grid = new QGridLayout(line);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setColumnMinimumWidth(0, 100);
        grid->setColumnStretch(1, 1);
        grid->addWidget(new TokenText(styles, "TextMuted", caption, 13), 0, 0, Qt::AlignVCenter);
        grid->addWidget(control, 0, 1);
        line->setMinimumHeight(28);
        rows->addWidget(line);
    };
    auto* title = new TokenText(styles, "Text", BarcodePolicy::Title(kind), 13);
    title->SetBold(true);
    row("Тип", title);
    // A missing or non-string "barcodeValue" starts the field empty.
    value_ = builder.Field("barcode-value.value", "Данные штрихкода",
                           current && current->IsString() ? current->AsString() : "");
    value_->setFixedHeight(28);
    auto* data = new QWidget;
    auto* dataLine = new QHBoxLayout(data);
    dataLine->setContentsMargins(0, 0, 0, 0);
    dataLine->addWidget(value_);
    // The chip and the text field share one row. The field is created even when bound and merely
    // hidden, so TakeOutVariable can swap the two without rebuilding the form.
    if (bound_) {
        dataLine->addWidget(MakeChip());
        dataLine->addStretch(1);
        value_->hide();
    }
    row("Данные", data);
    error_ = new TokenText(styles, "ErrorText", "", 12);
    error_->setObjectName("barcode-value.error");
    error_->SetWrap(true);
    error_->hide();
    rows->addWidget(error_);
    parts_ = new TokenText(styles, "TextMuted", "", 12);
    parts_->setObjectName("barcode-value.parts");
    parts_->SetWrap(true);
    parts_->hide();
    rows->addWidget(parts_);
    preview_ = new BarcodeSample(styles);
    preview_->setObjectName("barcode-value.preview");
    preview_->setFixedHeight(130);
    rows->addWidget(new TokenBox(styles, "Desk", std::nullopt, 8, preview_));

    QWidget* leading = nullptr;
    if (kind == "qr") {
        template_ = builder.Button("barcode-value.template", "По шаблону", [this] {
            // The flag is set before closing because Show reads it afterwards. Closing without
            // "save" means no candidate is returned along with the template request.
            templateRequested_ = true;
            window_->Close();
        }, std::nullopt, "button", "", 28);
        template_->setMinimumWidth(88);
        leading = template_;
    }
    UButton* cancel = builder.Button("barcode-value.cancel", "Отмена", [this] { window_->Close(); },
                                     std::nullopt, "button", "", 28);
    save_ = builder.Button("barcode-value.save", "Сохранить", [this] { Submit(); }, std::nullopt,
                           "button", "primary", 28);
    save_->SetPrimaryAction(true);
    QtWindow::MarkDefault(*save_, true);
    for (UButton* b : {cancel, save_})
        b->setMinimumWidth(88);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(form, 1);
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(DesignKit::Footer(leading, cancel, save_));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, kTitle, builder.Panel("barcode-value.root", kTitle, body, "body"),
        false));
    // Connected only after the fields have their first text and every control that Check touches
    // exists; the call below then does the first check.
    QObject::connect(value_, &UField::TextPropertyChanged, value_, [this] { Check(); });
    if (counter_)
        QObject::connect(counter_, &UField::TextPropertyChanged, counter_, [this] { Check(); });
    Check();
    // Measured after the first check, so a message that is already visible counts towards the
    // height. The window is never lower than 300: a hint of 280 gives 300, a hint of 340 stays
    // 340. Messages that appear later have to fit in this fixed size.
    window_->setFixedSize(440, std::max(window_->sizeHint().height(), 300));
}

BarcodeValueWindow::~BarcodeValueWindow() = default;

// Must be called only with a binding present, as it reads binding_ without testing it. It also
// sets chipText_, unbind_ and, for a counter, counter_.
QWidget* BarcodeValueWindow::MakeChip() {
    const bool dark = builder_.Styles().Theme() == "Dark";
    chip_ = new ChipBox(dark);
    chip_->setObjectName("barcode-value.chip");
    auto* line = new QHBoxLayout(chip_);
    line->setContentsMargins(8, 0, 3, 0);
    line->setSpacing(6);
    QPalette ink;
    ink.setColor(QPalette::WindowText, VariableInk(dark));
    auto* mark = new QLabel("{ }");
    mark->setTextFormat(Qt::PlainText);
    mark->setPalette(ink);
    QFont small = mark->font();
    small.setPixelSize(13);
    small.setBold(true);
    mark->setFont(small);
    line->addWidget(mark, 0, Qt::AlignVCenter);
    // The name comes from the label: plain text, cut to its room.
    std::string caption = binding_->Name + " ·";
    // A plain variable shows its sample in the caption, so name "SKU" with sample "123" reads "SKU
    // · 123". A counter ends at the dot, because its number follows in an editable field.
    if (!binding_->Counter)
        caption += " " + binding_->Sample;
    chipText_ = new QLabel;
    chipText_->setTextFormat(Qt::PlainText);
    chipText_->setPalette(ink);
    small.setBold(false);
    chipText_->setFont(small);
    chipText_->setMaximumWidth(230);
    chipText_->setText(QFontMetrics(small).elidedText(QString::fromStdString(caption),
                                                     Qt::ElideRight, 230));
    // The tooltip keeps the full caption, which the label may have cut at 230 pixels.
    chipText_->setToolTip(QString::fromStdString(caption));
    line->addWidget(chipText_, 0, Qt::AlignVCenter);
    if (binding_->Counter) {
        counter_ = builder_.Field("barcode-value.counter", "Номер счётчика", binding_->Sample);
        counter_->setFixedSize(92, 22);
        counter_->setToolTip(QString::fromStdString("С этого номера начнёт счётчик «" +
                                                    binding_->Name + "»"));
        line->addWidget(counter_, 0, Qt::AlignVCenter);
    }
    unbind_ = builder_.Button("barcode-value.unbind", "Убрать переменную",
                              [this] { TakeOutVariable(); }, std::string("close"), "icon", "", 20);
    unbind_->setFixedSize(20, 20);
    unbind_->setToolTip("Убрать переменную: штрихкод будет печатать то, что показывает сейчас");
    line->addWidget(unbind_, 0, Qt::AlignVCenter);
    return chip_;
}

void BarcodeValueWindow::TakeOutVariable() {
    if (!bound_)
        return;
    // Cleared before the text is set, because the check that follows picks its source by bound_
    // and would otherwise still validate the binding.
    bound_ = false;
    // A counter contributes the number as currently typed, any other variable its sample.
    const std::string shown = counter_ ? counter_->Text() : binding_->Sample;
    chip_->hide();
    value_->show();
    // Setting the text runs the check: from now on the value is what the chip showed.
    value_->SetQText(QString::fromStdString(shown));
    // Makes the result current even if setting the text reported no change.
    Check();
    value_->Editor()->setFocus();
}

std::string BarcodeValueWindow::PreviewValue() const {
    return previewed_ ? ValueRules::S(*previewed_, "barcodeValue") : "";
}

// Brings the whole dialog in line with the current input. It is the only place that writes
// candidate_ and previewed_, so both describe the last check and not an earlier valid value.
void BarcodeValueWindow::Check() {
    // While bound, the binding is checked with the counter's text, or with an empty string when
    // the variable is no counter; the hidden text field is ignored.
    BarcodeValueCheck::Result check =
        bound_ ? BarcodeValueCheck::OfBound(snapshot_, *binding_, counter_ ? counter_->Text() : "")
               : BarcodeValueCheck::Of(snapshot_, value_->Text());
    error_->SetText(check.Problem.value_or(""));
    error_->setVisible(check.Problem.has_value());
    value_->SetInvalid(check.Problem.has_value());
    // After the variable is taken out the counter still exists but no longer counts, so its error
    // mark is cleared.
    if (counter_)
        counter_->SetInvalid(bound_ && check.Problem.has_value());
    parts_->SetText(check.Parts.value_or(""));
    parts_->setVisible(check.Parts.has_value());
    save_->setEnabled(!check.Problem);
    previewed_ = check.Preview;
    // Stays empty when there is no preview element or encoding throws, and the sample then paints
    // its error card.
    std::optional<BarcodeRecord> symbol;
    if (check.Preview) {
        try {
            const std::optional<JsonValue> shown = BarcodePolicy::Shown(*check.Preview);
            // The policy may supply a different element to draw; without one the preview element
            // itself is encoded.
            symbol = BarcodeRules::Encode(shown ? *shown : *check.Preview);
        } catch (const std::exception&) {
            // The check encoded it a moment ago; a picture is only a picture.
        }
    }
    // A value that does not encode shows the card of an invalid code.
    preview_->SetRecord(std::move(symbol));
    candidate_ = std::move(check.Candidate);
}

void BarcodeValueWindow::Submit() {
    // Checked again as it is saved: what passes here encodes at print.
    Check();
    // Without a candidate the dialog stays open and focus returns to the input being checked.
    if (!candidate_) {
        if (bound_ && counter_)
            counter_->Editor()->setFocus();
        else
            value_->Editor()->setFocus();
        return;
    }
    // Show compares against this exact string, so the two must change together.
    window_->Close(std::string("save"));
}

// A coroutine that reads members after the dialog closes, so this object must stay alive until the
// task has finished.
Task<BarcodeValueWindow::Result> BarcodeValueWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    // Focus is set from the event loop, after the code below has begun opening the dialog. With
    // window_ as the timer's context, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, window_, [this, window] {
        if (!window)
            return;
        // Null for a bound variable that is no counter; the branch below returns before it is used
        // and focuses the unbind button instead.
        UField* first = bound_ ? counter_ : value_;
        if (bound_ && !counter_) {
            unbind_->setFocus();
            return;
        }
        first->FocusAndSelect();
    });
    const std::optional<std::string> closed =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    Result result;
    result.Template = templateRequested_;
    result.Bound = bound_;
    if (counter_)
        result.CounterText = counter_->Text();
    // candidate_ may hold a valid element after a cancel or a template request too, so only a
    // close with "save" hands it out.
    if (closed == std::string("save"))
        result.Candidate = candidate_;
    co_return result;
}

}  // namespace daduz
