/*
 * A modal colour picker that keeps a wheel, two sliders, a hex field and a chip in step with one
 * colour, current_. Changes from the controls end in ApplyColor, which clamps the colour,
 * refreshes the other controls and reports to the live callback; updating_ stops those refreshes
 * from coming back as new edits. The saved colours come from an optional store, and FillSaved
 * rebuilds their grid when the store changes. Edit opens the popup and returns a task, which
 * closeEvent completes with the chosen colour or none.
 */
#include "app/authoring/ColorPopup.h"

#include <QApplication>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "ui/model/appearance/MyColorStore.h"
#include "ui/qt/controls/ColorChip.h"
#include "ui/qt/controls/PaletteSlider.h"
#include "ui/qt/controls/ProductColorWheel.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

std::vector<double> Channels(const Rgba& c) { return {c.R, c.G, c.B, c.A}; }
// Expects the order R, G, B, A that Channels writes. A list with fewer than four values gives a
// default colour instead of reading past its end.
Rgba FromChannels(const std::vector<double>& v) {
    return v.size() >= 4 ? Rgba{v[0], v[1], v[2], v[3]} : Rgba{};
}

// A right press on a saved chip removes that colour before the chip sees the press.
class SavedChipFilter final : public QObject {
  public:
    SavedChipFilter(QObject* parent, std::function<void()> remove)
        : QObject(parent), remove_(std::move(remove)) {}

  protected:
    // Delete and Backspace on a focused chip remove the colour as well. Returning true swallows
    // the event, so a removing press is not also taken as picking the colour; everything else goes
    // on to the chip.
    bool eventFilter(QObject*, QEvent* event) override {
        const bool right = event->type() == QEvent::MouseButtonPress &&
                           static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        const bool key = event->type() == QEvent::KeyPress &&
                         (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete ||
                          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace);
        if (right || key) {
            remove_();
            return true;
        }
        return false;
    }

  private:
    std::function<void()> remove_;
};

}  // namespace

ColorPopup::ColorPopup(UiBuilder& builder, MyColorStore* store, const std::string& title,
                       const JsonValue& initial, Live live, QWidget* parent)
    : QtWindow(parent), builder_(builder), store_(store), live_(std::move(live)),
      current_(ColorCodes::Read(initial)) {
    setWindowFlag(Qt::Dialog);
    setWindowModality(Qt::ApplicationModal);
    SetEscapeCloses(true);
    setObjectName("author-color");
    setWindowTitle(QString::fromStdString(title));
    resize(460, 400);

    auto* body = new QVBoxLayout(this);
    body->setContentsMargins(20, 16, 20, 14);
    body->setSpacing(6);

    body->addWidget(builder_.Daduz("author-color.presets.daduz", "Готовые цвета", "secondary"));
    body->addWidget(ColorChip::Presets(
        [this](const std::vector<double>& rgba) { Pick(FromChannels(rgba)); }, this));

    body->addWidget(builder_.Daduz("author-color.mine.daduz", "Мои цвета", "secondary"));
    mine_ = new QWidget(this);
    new QGridLayout(mine_);
    mine_->layout()->setContentsMargins(-3, 0, -3, -6);
    body->addWidget(mine_);
    // Adds to the store only; the new chip appears through the store's change callback, which runs
    // FillSaved. The button must stay disabled without a store, since store_ is used here
    // untested, and RefreshSave sees to that.
    save_ = builder_.Button("author-color.mine.add", "Сохранить цвет",
                            [this] { Guarded([this] { store_->Add(Channels(current_)); }); },
                            std::string("add"), "icon", "", 24);
    save_->setToolTip(QString::fromStdString("Сохранить текущий цвет в «Мои цвета»"));

    auto* middle = new QHBoxLayout;
    wheel_ = new ProductColorWheel(
        [this](const ColorWheelModel::Rgba& rgba) {
            // ApplyColor itself sets the wheel while updating_ is true; without this test that
            // would start another update. Naming wheel_ as the source keeps the wheel from being
            // set again during its own drag.
            if (!updating_) {
                ApplyColor({rgba[0], rgba[1], rgba[2], rgba[3]}, wheel_);
            }
            return true;
        },
        Channels(current_), this);
    wheel_->setFixedSize(170, 170);
    // Lets eventFilter prepare a black wheel before the wheel handles the press.
    wheel_->installEventFilter(this);
    middle->addWidget(wheel_);

    auto* side = new QVBoxLayout;
    side->addWidget(builder_.Daduz("author-color.current.daduz", "Выбранный цвет", "secondary"));
    chip_ = new ColorChip("Выбранный цвет", Channels(current_), nullptr, this);
    chip_->setFixedSize(32, 22);
    side->addWidget(chip_);
    // Adds a caption with a percentage at its right. The value label is returned through the
    // reference, so ApplyColor can update it later.
    auto heading = [&](const char* id, const char* caption, const char* valueId, UDaduz*& value) {
        auto* row = new QHBoxLayout;
        row->addWidget(builder_.Daduz(id, caption));
        row->addStretch();
        value = builder_.Daduz(valueId, "", "secondary");
        row->addWidget(value);
        side->addLayout(row);
    };
    heading("author-color.brightness.daduz", "Яркость", "author-color.brightness.value", brightnessValue_);
    brightness_ = new PaletteSlider(builder_, "author-color.brightness", this);
    side->addWidget(brightness_);
    heading("author-color.transparency.daduz", "Прозрачность", "author-color.transparency.value",
            transparencyValue_);
    transparency_ = new PaletteSlider(builder_, "author-color.transparency", this);
    transparency_->setAccessibleName("Прозрачность");
    side->addWidget(transparency_);
    side->addStretch();
    middle->addLayout(side, 1);
    body->addLayout(middle);

    auto* hint = builder_.Daduz("author-color.hex.hint", "Например: #2E7AF2", "secondary");
    code_ = builder_.Field("author-color.hex", "Код цвета");
    hint->hide();
    code_->hide();
    codeToggle_ = builder_.Button(
        "author-color.code", "Код цвета",
        [this, hint] {
            // isHidden tells whether the field itself was hidden, whatever the state of the
            // window, so it works as the toggle's memory.
            const bool open = code_->isHidden();
            hint->setVisible(open);
            code_->setVisible(open);
            codeToggle_->SetIcon(std::string(open ? "chevron-down" : "chevron-right"));
            // Queued so that the layout can take in the shown or hidden rows first; height() read
            // at once could still be the old one. QRect::right() and bottom() are one less than
            // the real edge, hence the + 1: a screen from 0 with width 1920 has right() 1919 and
            // edge 1920.
            QMetaObject::invokeMethod(this, [this] {
                if (const QScreen* s = screen()) {
                    const QRect a = s->availableGeometry();
                    move(x(), ColorCodes::KeepOnScreen(y(), height(), 1, {a.left(), a.top(), a.right() + 1, a.bottom() + 1}));
                }
            }, Qt::QueuedConnection);
        },
        std::string("chevron-right"), "disclosure", "headerContent", 28);
    body->addWidget(codeToggle_);
    body->addWidget(hint);
    body->addWidget(code_);
    connect(code_, &UField::TextPropertyChanged, this, [this] { CodeTyped(); });

    error_ = builder_.Daduz("author-color.error", "", "error");
    error_->hide();
    body->addWidget(error_);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    UButton* cancel = builder_.Button("author-color.cancel", "Отмена", [this] { Cancel(); });
    apply_ = builder_.Button("author-color.apply", "Готово", [this] { Done(); }, std::nullopt,
                             "button", "primary");
    apply_->SetPrimaryAction(true);
    QtWindow::MarkDefault(*apply_, true);
    footer->addWidget(cancel);
    footer->addWidget(apply_);
    body->addLayout(footer);

    connect(brightness_, &QSlider::valueChanged, this, [this] {
        if (updating_) return;
        const ColorWheelModel& m = wheel_->Model();
        // Hue and saturation come from the wheel's model and not from current_, because a black
        // RGB colour carries neither, and raising the brightness again would lose the hue.
        wheel_->Publish(m.Hue(), m.Saturation(), std::clamp(brightness_->Value(), 0.0, 1.0));
    });
    connect(transparency_, &QSlider::valueChanged, this, [this] {
        if (updating_) return;
        // The slider shows transparency, the opposite of alpha: 0.3 on the slider gives alpha 0.7.
        ApplyColor({current_.R, current_.G, current_.B, 1 - transparency_->Value()}, transparency_);
    });

    if (store_ != nullptr) {
        // The store outlives popups; the flag keeps a later change from reaching this one.
        std::shared_ptr<bool> alive(new bool(true));
        store_->OnChanged([this, alive] {
            if (*alive) FillSaved();
        });
        // Both lambdas share ownership of the flag, so the one held by the store can still read it
        // after the popup is gone and then leaves this alone.
        connect(this, &QObject::destroyed, [alive] { *alive = false; });
    }
    FillSaved();
    // With no source, every control receives the initial colour. ready_ is still false, so the
    // live callback does not hear of a colour the user has not touched. This call also clears the
    // error text, so the store's read problem has to be shown after it.
    ApplyColor(current_, nullptr);
    if (store_ != nullptr && store_->ReadProblem()) {
        error_->SetText(*store_->ReadProblem());
        error_->show();
    }
    ready_ = true;
}

ColorPopup::~ColorPopup() {
    // Destroyed with its owner before closing: the caller still hears "none".
    if (result_)
        result_->SetResult(std::nullopt);
}

// Only the wheel is changed here, with updating_ set so that the white does not reach current_ or
// the live callback. The press is then passed on, and the wheel picks from the white start.
bool ColorPopup::eventFilter(QObject* watched, QEvent* event) {
    // Picking on a black wheel would stay black: start from white at the current alpha.
    if (watched == wheel_ && event->type() == QEvent::MouseButtonPress && !updating_ &&
        wheel_->Model().Brightness() < 0.02) {
        updating_ = true;
        wheel_->Value({1, 1, 1, current_.A});
        updating_ = false;
    }
    return QtWindow::eventFilter(watched, event);
}

void ColorPopup::Done() {
    // Must be set before close(), because closeEvent delivers whatever chosen_ holds at that
    // moment.
    chosen_ = Result();
    close();
}

void ColorPopup::closeEvent(QCloseEvent* event) {
    QtWindow::closeEvent(event);
    // Resetting result_ marks the answer as given, so neither a second close nor the destructor
    // completes it again. Deletion is deferred because the popup is still inside its own event
    // handler.
    if (result_) {
        result_->SetResult(chosen_);
        result_.reset();
        deleteLater();
    }
}

ColorPopup* ColorPopup::Open() {
    // A popup that has already answered may still exist until its deferred deletion, so it counts
    // as open only while result_ is set and it is visible.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* popup = dynamic_cast<ColorPopup*>(w); popup && popup->result_ && popup->isVisible())
            return popup;
    return nullptr;
}

bool ColorPopup::RaiseOpen() {
    ColorPopup* open = Open();
    if (open == nullptr)
        return false;
    open->raise();
    open->activateWindow();
    return true;
}

namespace {

// Wraps the awaiter in a task; taken by value, it lives in the coroutine's own frame until the
// popup answers.
Task<std::optional<JsonValue>> Awaited(CompletionSource<std::optional<JsonValue>>::Awaiter done) {
    co_return co_await std::move(done);
}

Task<std::optional<JsonValue>> Nothing() { co_return std::nullopt; }

}  // namespace

// Not a coroutine itself, so the popup is on screen as soon as this returns, before the caller
// awaits the task. The popup deletes itself after closing.
Task<std::optional<JsonValue>> ColorPopup::Edit(UiBuilder& builder, MyColorStore* store,
                                                const std::string& title, const JsonValue& initial,
                                                Live live, QWidget* owner, QWidget* anchor) {
    // One popup at a time: a second request brings the open one forward and gets "none" at once,
    // and its own title, colour and callback are dropped.
    if (RaiseOpen())
        return Nothing();
    auto* popup = new ColorPopup(builder, store, title, initial, std::move(live), owner);
    if (anchor != nullptr && anchor->window() != nullptr) {
        if (const QScreen* s = anchor->screen()) {
            const QRect a = s->availableGeometry();
            const QPoint at = anchor->mapToGlobal(QPoint(0, 0));
            const auto [x, y] = ColorCodes::PlaceBeside(popup->width(), popup->height(), 1, at.x(), at.y(),
                                                        anchor->width(),
                                                        {a.left(), a.top(), a.right() + 1, a.bottom() + 1});
            popup->move(x, y);
        }
    }
    // Needed before showing: Open recognises a pending popup by result_, and closeEvent answers
    // only when it is set.
    popup->result_.emplace();
    Task<std::optional<JsonValue>> waiting = Awaited(popup->result_->Wait());
    popup->show();
    popup->activateWindow();
    return waiting;
}

// source is the control the change came from, or null for none. That control is not written back,
// so a code being typed, for example, is not reformatted under the cursor.
void ColorPopup::ApplyColor(const Rgba& color, QObject* source) {
    // Each channel is held to 0..1, so 1.2 becomes 1 and -0.1 becomes 0.
    current_ = {std::clamp(color.R, 0.0, 1.0), std::clamp(color.G, 0.0, 1.0),
                std::clamp(color.B, 0.0, 1.0), std::clamp(color.A, 0.0, 1.0)};
    updating_ = true;
    // Brightness is the largest channel: 0.2, 0.5, 0.1 gives 0.5, shown on the slider whatever the
    // alpha.
    const double value = std::max({current_.R, current_.G, current_.B});
    if (source != wheel_) wheel_->Value(Channels(current_));
    if (source != brightness_) brightness_->SetValue(value);
    if (source != transparency_) transparency_->SetValue(1 - current_.A);
    if (source != code_) code_->SetText(ColorCodes::Code(current_));
    updating_ = false;
    static_cast<ColorChip*>(chip_)->SetColor(Channels(current_));
    brightnessValue_->SetText(ColorCodes::Percent(value));
    transparencyValue_->SetText(ColorCodes::Percent(1 - current_.A));
    error_->SetText("");
    error_->hide();
    // Undoes the block that CodeTyped sets on an unreadable code, so picking a colour by other
    // means is enough to recover.
    apply_->setEnabled(true);
    RefreshSave();
    if (ready_ && live_) {
        live_(Result());
    }
}

void ColorPopup::CodeTyped() {
    if (updating_) return;
    if (const std::optional<Rgba> parsed = ColorCodes::Parse(code_->Text())) {
        ApplyColor(*parsed, code_);
        return;
    }
    // current_ and the other controls keep the last valid colour; only confirming is blocked until
    // a readable code or another pick arrives.
    error_->SetText(ColorCodes::kCodeError);
    error_->show();
    apply_->setEnabled(false);
}

void ColorPopup::FillSaved() {
    auto* grid = static_cast<QGridLayout*>(mine_->layout());
    while (QLayoutItem* item = grid->takeAt(0)) {
        // The save button is one widget reused across refills, so it is only taken out of the grid
        // and placed again at the end. Chips go through deleteLater, since a refill may begin
        // while one of them is still handling an event.
        if (item->widget() != nullptr && item->widget() != save_) {
            item->widget()->deleteLater();
        }
        // Frees the layout's entry, not the widget it pointed to.
        delete item;
    }
    int cell = 0;
    if (store_ != nullptr) {
        for (const MyColorStore::Color& color : store_->Colors()) {
            const Rgba rgba = FromChannels(color);
            const std::string code = ColorCodes::Code(rgba);
            auto* chip = new ColorChip(code, color, [this, rgba] { Pick(rgba); }, mine_);
            chip->setFixedHeight(26);
            chip->setToolTip(QString::fromStdString(code + " · " + "правый щелчок удалит"));
            chip->installEventFilter(new SavedChipFilter(chip, [this, color] {
                // Removing refills the panel: let the chip finish its event first.
                QMetaObject::invokeMethod(this, [this, color] { Guarded([this, color] { store_->Remove(color); }); },
                                          Qt::QueuedConnection);
            }));
            // Ten chips to a row: cell 23 lands in row 2, column 3, counting from 0.
            grid->addWidget(chip, cell / 10, cell % 10);
            ++cell;
        }
    }
    // Takes the cell after the last chip: with 10 saved colours it starts row 1.
    grid->addWidget(save_, cell / 10, cell % 10);
    RefreshSave();
}

void ColorPopup::RefreshSave() {
    // Saving needs a store that was read without a problem, room for one more colour, and a colour
    // not saved yet. The last condition depends on current_, which is why ApplyColor calls this
    // too.
    const bool can = store_ != nullptr && !store_->ReadProblem() &&
                     store_->Colors().size() < MyColorStore::kMaxColors &&
                     !store_->Contains(Channels(current_));
    save_->setEnabled(can);
    // At the limit the button gives its place to the saved chips.
    save_->setVisible(store_ == nullptr || store_->Colors().size() < MyColorStore::kMaxColors);
}

// Runs a store change and shows a failure in the popup instead of letting it escape into Qt's
// event handling. The message stays until the next ApplyColor clears it or a bad code replaces it.
void ColorPopup::Guarded(const std::function<void()>& change) {
    try {
        change();
    } catch (const std::exception& e) {
        error_->SetText(R::Error(&e));
        error_->show();
    }
}

}  // namespace daduz
