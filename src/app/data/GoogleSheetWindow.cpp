/*
 * Takes a link to a Google table, downloads the table's bytes and passes them on to the connect
 * dialog. ConnectGoogle builds the window and waits for it to close; meanwhile the connect button
 * runs Download, which puts the bytes into the shared GoogleDialog and closes the window with
 * "ok". Once the wait ends, a download still running is told to stop, and the connect dialog
 * follows only for "ok" with bytes present. GoogleDialog is held by shared pointers, so a download
 * that outlasts the window still has valid state to look at.
 */
#include "app/data/GoogleSheetWindow.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <stop_token>

#include "app/data/DataWindowsHost.h"
#include "app/data/TableConnectWindow.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "data/GoogleSheetFile.h"
#include "data/GoogleSheets.h"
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

// What ConnectGoogle and a running Download share. The plain control pointers lead into the
// window's widgets, so after a wait they may be used only if `window` is still set.
struct GoogleDialog {
    QPointer<QtDialogWindow> window;
    UField* link = nullptr;
    TokenText* error = nullptr;
    TokenText* progress = nullptr;
    UButton* connect = nullptr;
    std::stop_source stop;
    // Empty until a download ends while the window still exists.
    std::optional<std::string> bytes;
};

// Text of blanks alone gives an empty string, and that case has to return early because substr
// would throw for a start of npos. For " ab " the first kept place is 1 and the last is 2, so 2 -
// 1 + 1 = 2 characters are taken.
std::string Trim(const std::string& text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

TokenText* Line(UiBuilder& builder, const char* token, const std::string& text, double size,
                bool wrap) {
    auto* line = new TokenText(builder.Styles(), token, text, size);
    line->SetWrap(wrap);
    return line;
}

QWidget* Help(UiBuilder& builder) {
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    TokenText* title = Line(builder, "Text", "Как получить ссылку", 13, false);
    title->SetBold(true);
    layout->addWidget(title);
    for (const char* step : {"1. Откройте таблицу в Google Таблицах.",
                             "2. Нажмите «Настройки доступа» и выберите «Все, у кого есть "
                             "ссылка» — «Читатель».",
                             "3. Нажмите «Копировать ссылку» и вставьте её сюда."})
        layout->addWidget(Line(builder, "Text", step, 12, true));
    layout->addSpacing(4);
    layout->addWidget(Line(builder, "TextMuted",
                           "Или: «Файл → Поделиться → Опубликовать в интернете», выберите лист и "
                           "формат «CSV», скопируйте ссылку.",
                           12, true));
    auto* box = new TokenBox(builder.Styles(), "Desk", std::nullopt, 8, inner);
    return box;
}

// Taking `self` by value keeps the dialog's state alive in the coroutine's frame through the wait,
// even if ConnectGoogle has let go of its own pointer by then.
Task<void> Download(std::shared_ptr<GoogleDialog> self, DataWindowsHost* host) {
    const std::string link = Trim(self->link->Text());
    self->error->hide();
    const GoogleSheets::Address address = GoogleSheets::CsvAddress(link);
    // A link that can't be used is told under the field before any waiting, and the early return
    // leaves the connect button enabled for another try.
    if (!address.address) {
        self->error->SetText(address.error);
        self->error->show();
        self->link->SetInvalid(true);
        co_return;
    }
    self->progress->show();
    // Disabled while the download runs, so that a second press doesn't start another one beside
    // it.
    self->connect->setEnabled(false);
    std::optional<std::string> failure;
    try {
        std::string got = co_await GoogleSheets::Download(link, self->stop.get_token(),
                                                          host->state.network);
        // The window may have gone during the wait; the bytes are then dropped and nothing is
        // closed.
        if (self->window) {
            // Stored before the window closes, because ConnectGoogle looks for the bytes as soon
            // as its wait on the window is over.
            self->bytes = std::move(got);
            self->window->Close(std::string("ok"));
        }
    } catch (const OperationCancelled&) {
        // Closing the window cancelled the download: nothing to say.
    } catch (const IoError& e) {
        // The download's own words (no network, the service failed), not a file's failure.
        failure = *e.what() ? std::string(e.what()) : R::Error(&e);
    } catch (const InvalidDataError& e) {
        failure = R::Error(&e);
    }
    // The controls below went with the window if it is gone, so a failure that comes too late is
    // not shown.
    if (!self->window)
        co_return;
    if (failure) {
        self->error->SetText(*failure);
        self->error->show();
    }
    // Puts the dialog back as it was before the download, so that after a failure the user can
    // correct the link and press again.
    self->progress->hide();
    self->connect->setEnabled(true);
}

}  // namespace

Task<std::optional<std::string>> GoogleSheetWindow::ConnectGoogle(DataWindowsHost& host) {
    UiBuilder& builder = host.builder;
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), kId, kTitle, false, 520, 360);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    // The layout, the size hint and the guards below need the Qt window itself, not just the
    // DialogWindow interface.
    if (!window)
        throw std::logic_error("the Google dialog needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    auto dialog = std::make_shared<GoogleDialog>();
    dialog->window = window;

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(Line(builder, "Text", "Ссылка на таблицу", 13, false));
    dialog->link = builder.Field("google-sheet.link", "Ссылка на таблицу");
    dialog->link->SetPlaceholder("Ссылка на таблицу");
    dialog->link->setFixedHeight(28);
    layout->addWidget(dialog->link);
    dialog->error = Line(builder, "ErrorText", "", 12, true);
    dialog->error->setObjectName("google-sheet.error");
    dialog->error->hide();
    layout->addWidget(dialog->error);
    dialog->progress = Line(builder, "TextMuted", kProgress, 12, false);
    dialog->progress->setObjectName("google-sheet.progress");
    dialog->progress->hide();
    layout->addWidget(dialog->progress);
    layout->addWidget(Help(builder));
    layout->addWidget(Line(builder, "TextMuted", "Таблица открывается только для чтения.", 12,
                           true));
    {
        GoogleDialog* raw = dialog.get();
        // An error belongs to the link that caused it, so the first edit takes away both the mark
        // and the message.
        QObject::connect(dialog->link, &UField::TextPropertyChanged, dialog->link, [raw] {
            raw->link->SetInvalid(false);
            raw->error->hide();
        });
    }

    QPointer<QtDialogWindow> guard(window);
    UButton* cancel = builder.Button("google-sheet.cancel", "Отмена", [guard] {
        if (guard)
            guard->Close();
    }, std::nullopt, "button", "", 28);
    DataWindowsHost* h = &host;
    // The handler lives in a button of the window, so it holds the state weakly and doesn't
    // prolong its life. A press turns it into a strong pointer, which is moved into Download for
    // as long as that runs.
    std::weak_ptr<GoogleDialog> weak = dialog;
    dialog->connect = builder.Async(
        "google-sheet.connect", "Подключить",
        [weak, h]() -> Task<void> {
            if (std::shared_ptr<GoogleDialog> alive = weak.lock())
                co_await Download(std::move(alive), h);
        },
        std::nullopt, "primary");
    dialog->connect->SetPrimaryAction(true);
    QtWindow::MarkDefault(*dialog->connect, true);
    for (UButton* b : {cancel, dialog->connect}) {
        b->setFixedHeight(28);
        b->setMinimumWidth(88);
    }
    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(body, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    cl->addWidget(DesignKit::Footer(nullptr, cancel, dialog->connect));
    UPanel* root = builder.Panel("google-sheet.root", kTitle, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window, builder, kId, kTitle, root, false));
    // Not resizable; the height follows the content.
    window->setFixedSize(520, std::max(window->sizeHint().height(), 1));
    QPointer<UField> focus(dialog->link);
    // The zero timer fires when the event loop next runs, after this function has gone on to open
    // the window. With the field as its context, the timer does nothing if the field is destroyed
    // first.
    QTimer::singleShot(0, dialog->link, [focus] {
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    });

    const std::optional<std::string> result =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made,
                                                                                    host.owner);
    // Closing the window ends a download still running.
    dialog->stop.request_stop();
    // Cancelling or closing the window gives a result other than "ok", and the function then ends
    // without a data set.
    if (result != std::string("ok") || !dialog->bytes)
        co_return std::nullopt;
    // Read before `made` is reset, since the field is destroyed together with the window.
    const std::string link = Trim(dialog->link->Text());
    made.reset();
    // Stays in this coroutine's frame until ConnectTable has finished, so it outlives the use of
    // its path.
    GoogleSheetFile file(host.state.ProfileFolder(), *dialog->bytes);
    // Emptied here so that the dialog's state doesn't hold the table's bytes while the connect
    // dialog is open.
    dialog->bytes.reset();
    std::optional<std::string> path = file.Path();
    std::optional<std::string> recorded = link;
    std::optional<std::string> name = std::string(kTitle);
    co_return co_await TableConnectWindow::ConnectTable(host, false, std::move(path),
                                                        std::move(recorded), std::move(name));
}

}  // namespace daduz
