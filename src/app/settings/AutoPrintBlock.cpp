/*
 * Builds the settings rows for printing from a watched folder and keeps current_ equal to what was
 * last read from or written to the settings file. An edit of the switch, folder, label or printer
 * copies current_, changes one field and goes through Save, which writes first and takes the new
 * value over only if that worked. Refresh then redraws the switch, the texts and a single status
 * line. The automation pass triggers Refresh too, so the asynchronous callbacks check the shared
 * alive_ flag before they touch the block.
 */
#include "app/settings/AutoPrintBlock.h"

#include <sys/stat.h>

#include <QWidget>

#include "app/window/PraloShell.h"
#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/storage/SafeFiles.h"
#include "output/AutomationPass.h"
#include "print/sheets/PrintAdapters.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UDaduz.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/layouts/QtStackLayout.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The new widget owns the layout but has no parent itself; it gets one when the caller adds it to
// a layout that belongs to a widget.
QWidget* Holder(QLayout* layout) {
    auto* widget = new QWidget;
    widget->setLayout(layout);
    return widget;
}

// A text beside its link.
QWidget* Pair(QWidget* text, QWidget* link) {
    auto* grid = new QtGridLayout("*,Auto", "*");
    grid->SetTrackSpacing(10, 0);
    QWidget* pair = Holder(grid);
    grid->Add(text, 0, 0, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    grid->Add(link, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignVCenter});
    return pair;
}

// True for whatever stat can reach, a directory included; an empty path is false without asking
// the system.
bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string Plain(const std::string& text) {
    return TextForms::PlainLine(text, 1'000);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> AutoPrintBlock::PrinterItems() {
    std::vector<std::pair<std::string, std::string>> items;
    for (const PrintTarget& target : PrintAdapters::Targets()) {
        if (target.Direct) items.emplace_back(target.Queue(), Plain(target.Printer.DisplayName));
    }
    // The list is never empty, which lets the constructor call front() unchecked. The item's empty
    // value stands for no queue.
    if (items.empty()) items.emplace_back("", "Нет принтеров этикеток");
    return items;
}

AutoPrintBlock::AutoPrintBlock(PraloShell& shell, QWidget* window, QtStackLayout& rows)
    : shell_(shell), window_(window) {
    UiBuilder& builder = shell_.Builder();
    InterfaceStyles& styles = builder.Styles();
    current_ = AutoPrintSettings::Read();
    // Without a shell output pass_ stays null, so each use of it below is guarded.
    if (IShellOutput* output = shell_.Output()) pass_ = output->Automation();

    auto* title = new TokenText(styles, "Text", "Папка для автопечати", 13);
    title->SetBold(true);
    title->setObjectName("settings.autoprint.title");
    title->setContentsMargins(0, 0, 0, 2);
    rows.Add(title);

    enabled_ = WindowKit::Check(builder, "settings.autoprint.enabled", "Печатать файлы из папки",
                                current_.Enabled, [this] { shell_.Run([this] { Toggle(); }); });
    rows.Add(enabled_);

    // The handlers hold their own copy of the flag: once the destructor has cleared it, a late
    // click or status change returns before using `this`.
    std::shared_ptr<bool> alive = alive_;
    folder_ = new TokenText(styles, "Text", "", 12);
    folder_->setObjectName("settings.autoprint.folder.text");
    UButton* chooseFolder = builder.Async(
        "settings.autoprint.folder.choose", "Выбрать",
        [this, alive]() -> Task<void> {
            if (*alive) co_await ChooseFolder();
        },
        std::nullopt, "", "link");
    // Both links read "Выбрать": a screen reader tells them apart by what they choose.
    chooseFolder->setAccessibleName("Выбрать папку");
    rows.Add(Row("folder", "Папка", Pair(folder_, chooseFolder)));

    daduz_ = new TokenText(styles, "Text", "", 12);
    daduz_->setObjectName("settings.autoprint.daduz.text");
    UButton* chooseDaduz = builder.Async(
        "settings.autoprint.daduz.choose", "Выбрать",
        [this, alive]() -> Task<void> {
            if (*alive) co_await ChooseDaduz();
        },
        std::nullopt, "", "link");
    chooseDaduz->setAccessibleName("Выбрать этикетку");
    rows.Add(Row("daduz", "Этикетка", Pair(daduz_, chooseDaduz)));

    const std::vector<std::pair<std::string, std::string>> items = PrinterItems();
    // The first item is the choice unless the saved queue is listed: with queues A and B, a saved
    // B selects B, while a saved C that is gone selects A.
    std::string selected = items.front().first;
    for (const auto& [value, text] : items) {
        if (value == current_.Printer) selected = value;
    }
    UButton* printer = WindowKit::Dropdown(
        builder, "settings.autoprint.printer", items, selected,
        [this, alive](const std::string& value) {
            if (!*alive) return;
            AutoPrintSettings next = current_;
            next.Printer = value;
            Save(next);
        },
        260);
    printer->SetWidthValue(260);
    rows.Add(Row("printer", "Принтер", printer));

    auto* hint = new TokenText(styles, "TextMuted", kHint, 12);
    hint->SetWrap(true);
    hint->setObjectName("settings.autoprint.hint");
    rows.Add(hint);
    ok_ = new TokenText(styles, "OkText", "", 12);
    ok_->setObjectName("settings.autoprint.ok");
    ok_->SetWrap(true);
    error_ = new TokenText(styles, "ErrorText", "", 12);
    error_->setObjectName("settings.autoprint.error");
    error_->SetWrap(true);
    rows.Add(ok_);
    rows.Add(error_);

    Refresh();
    // The hook is set before StartAutomation below, so a status reported while the passes start
    // already reaches this block.
    if (pass_) {
        pass_->statusChanged = [this, alive] {
            if (*alive) Refresh();
        };
    }
    if (IShellOutput* output = shell_.Output()) output->StartAutomation();
}

AutoPrintBlock::~AutoPrintBlock() {
    *alive_ = false;
    // The pass is not owned here, so its hook into this block is taken back.
    if (pass_) pass_->statusChanged = nullptr;
}

QWidget* AutoPrintBlock::Row(const std::string& key, const std::string& caption, QWidget* control) {
    UiBuilder& builder = shell_.Builder();
    auto* grid = new QtGridLayout("180,*", "*");
    QWidget* row = Holder(grid);
    row->setMinimumHeight(28);
    grid->Add(builder.Daduz("settings.autoprint." + key + ".daduz", caption, "secondary"), 0, 0, 1, 1,
              LayoutCell{{}, Qt::AlignVCenter});
    control->setFixedWidth(260);
    grid->Add(control, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
    return row;
}

// Shows one line at most, in this order: a failed save, a problem of the settings, then the pass's
// status if printing is enabled. Switched off and without a problem, both lines are empty and
// hidden.
void AutoPrintBlock::Refresh() {
    enabled_->SetSelected(current_.Enabled);
    folder_->SetText(current_.Folder.empty() ? kNone : Plain(current_.Folder));
    daduz_->SetText(current_.Daduz.empty() ? kNone : Plain(SafeFiles::Name(current_.Daduz)));
    const std::string problem = AutoPrintSettings::Problem(current_, Exists(current_.Daduz));
    std::string line;
    bool error = false;
    if (!saveFailure_.empty()) {
        // A setting that did not reach its file is said whether the folder prints or not.
        line = saveFailure_;
        error = true;
    } else if (!problem.empty()) {
        line = problem;
        error = true;
    } else if (current_.Enabled) {
        const std::string status = pass_ ? pass_->StatusText() : "";
        line = status.empty() ? "Включено" : status;
        error = pass_ && pass_->StatusError();
    }
    ok_->SetText(error ? "" : line);
    error_->SetText(error ? line : "");
    ok_->setVisible(!ok_->Text().empty());
    error_->setVisible(!error_->Text().empty());
}

// A failed write leaves current_ as it was, so Refresh puts the switch and texts back to the last
// saved state and shows the reason. IoError and PraloError are turned into that line; other
// exceptions go on to the caller.
void AutoPrintBlock::Save(AutoPrintSettings settings) {
    std::string failure;
    try {
        AutoPrintSettings::Write(settings);
        current_ = std::move(settings);
    } catch (const IoError& e) {
        failure = e.what();
    } catch (const PraloError& e) {
        failure = e.what();
    }
    saveFailure_ = failure.empty() ? "" : "Настройка не сохранена: " + failure;
    if (pass_ && !saveFailure_.empty()) pass_->AutoStatus(saveFailure_, true);
    Refresh();
}

void AutoPrintBlock::Toggle() {
    AutoPrintSettings next = current_;
    next.Enabled = !next.Enabled;
    Save(next);
}

Task<void> AutoPrintBlock::ChooseFolder() {
    std::shared_ptr<bool> alive = alive_;
    QWidget* owner = window_;
    UiBuilder& builder = shell_.Builder();
    std::function<Task<std::optional<std::string>>()> show = [owner] {
        return NativeDialog::Folder(owner, "Папка для автопечати");
    };
    Task<std::optional<std::string>> asking = builder.NativeDialog<std::optional<std::string>>(std::move(show));
    const std::optional<std::string> chosen = co_await std::move(asking);
    // The window may have closed while the dialog was open, so the flag is tested first, before
    // any member is read. A cancelled dialog or an empty path changes nothing.
    if (!*alive || !chosen || chosen->empty()) co_return;
    // The copy is taken after the wait, not before it, so an edit saved while the dialog was open
    // is not written over with older values.
    AutoPrintSettings next = current_;
    next.Folder = *chosen;
    Save(next);
}

Task<void> AutoPrintBlock::ChooseDaduz() {
    std::shared_ptr<bool> alive = alive_;
    UiBuilder& builder = shell_.Builder();
    QWidget* owner = window_;
    std::vector<std::string> patterns{"*.qx"};
    std::string title = "Этикетка для автопечати";
    std::string filter = "Daduz Dorvane";
    Task<std::optional<std::string>> asking =
        NativeDialog::OpenFile(builder, owner, std::move(title), std::move(filter), std::move(patterns));
    const std::optional<std::string> chosen = co_await std::move(asking);
    // Same order as in ChooseFolder: the flag, then the answer, and only then a fresh copy of
    // current_.
    if (!*alive || !chosen || chosen->empty()) co_return;
    AutoPrintSettings next = current_;
    next.Daduz = *chosen;
    Save(next);
}

}  // namespace daduz
