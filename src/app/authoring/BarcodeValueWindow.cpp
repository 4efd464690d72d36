#include "app/authoring/BarcodeValueWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include "app/authoring/QrTemplateWindow.h"
#include "authoring/BarcodeValueCheck.h"
#include "barcode/BarcodeRules.h"
#include "core/json/ValueRules.h"
#include "render/build/BarcodePolicy.h"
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

BarcodeValueWindow::BarcodeValueWindow(UiBuilder& builder, JsonValue snapshot)
    : builder_(builder), snapshot_(std::move(snapshot)) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 440, 300);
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
    value_ = builder.Field("barcode-value.value", "Данные штрихкода",
                           current && current->IsString() ? current->AsString() : "");
    value_->setFixedHeight(28);
    row("Данные", value_);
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
    preview_ = new QLabel;
    preview_->setObjectName("barcode-value.preview");
    preview_->setFixedHeight(130);
    preview_->setAlignment(Qt::AlignCenter);
    rows->addWidget(new TokenBox(styles, "Desk", std::nullopt, 8, preview_));

    QWidget* leading = nullptr;
    if (kind == "qr") {
        template_ = builder.Button("barcode-value.template", "По шаблону", [this] {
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
    QObject::connect(value_, &UField::TextPropertyChanged, value_, [this] { Check(); });
    Check();
    window_->setFixedSize(440, std::max(window_->sizeHint().height(), 300));
}

BarcodeValueWindow::~BarcodeValueWindow() = default;

void BarcodeValueWindow::Check() {
    BarcodeValueCheck::Result check = BarcodeValueCheck::Of(snapshot_, value_->Text());
    error_->SetText(check.Problem.value_or(""));
    error_->setVisible(check.Problem.has_value());
    value_->SetInvalid(check.Problem.has_value());
    parts_->SetText(check.Parts.value_or(""));
    parts_->setVisible(check.Parts.has_value());
    save_->setEnabled(!check.Problem);
    preview_->clear();
    if (check.Candidate) {
        try {
            const std::optional<JsonValue> shown = BarcodePolicy::Shown(*check.Candidate);
            preview_->setPixmap(QrTemplateWindow::Picture(
                BarcodeRules::Encode(shown ? *shown : *check.Candidate), 360, 118));
        } catch (const std::exception&) {
            // The check encoded it a moment ago; a picture is only a picture.
        }
    }
    candidate_ = std::move(check.Candidate);
}

void BarcodeValueWindow::Submit() {
    // Checked again as it is saved: what passes here encodes at print.
    Check();
    if (!candidate_) {
        value_->Editor()->setFocus();
        return;
    }
    window_->Close(std::string("save"));
}

Task<BarcodeValueWindow::Result> BarcodeValueWindow::Show(UiWindow& owner) {
    QPointer<QtDialogWindow> window(window_);
    QTimer::singleShot(0, window_, [this, window] {
        if (!window)
            return;
        value_->Editor()->setFocus();
        if (QLineEdit* line = value_->LineEditor())
            line->selectAll();
    });
    const std::optional<std::string> closed =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    Result result;
    result.Template = templateRequested_;
    if (closed == std::string("save"))
        result.Candidate = candidate_;
    co_return result;
}

}  // namespace daduz
