/*
 * Builds a dialog with one row per PDF page and returns the page the user takes. The constructor
 * lays out the rows; Show opens the dialog and, when a page check is set, starts a coroutine that
 * looks at the pages in order and hands each result to Damage or Picture. Clicks and keys go
 * through Select, which keeps the row marks and the import button in step with selected_ and
 * damaged_. Import closes the dialog with a word that Show turns into the page number. The
 * coroutine can outlive the window, so Show clears the pointer it uses.
 */
#include "app/authoring/PdfPageWindow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/FromFuture.h"
#include "render/pdf/PdfCancelled.h"
#include "render/pdf/PdfPages.h"

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

constexpr const char* kImported = "import";
constexpr int kPictureBox = PdfPageWindow::kPictureLongest / 2;  // logical pixels

// A double click on a page row takes that page.
class DoubleClicks final : public QObject {
  public:
    DoubleClicks(PdfPageWindow& owner, int page, QObject* parent)
        : QObject(parent), owner_(owner), page_(page) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonDblClick)
            return false;
        // Selecting first makes Import test this page and not the one chosen before; on a damaged
        // page Import then does nothing and the window stays open.
        owner_.Select(page_);
        owner_.Import();
        return true;
    }

  private:
    PdfPageWindow& owner_;
    int page_;
};

}  // namespace

PdfPageWindow::PdfPageWindow(UiBuilder& builder, const std::string& fileName, int pageCount) {
    if (pageCount < 1)
        throw std::out_of_range("a PDF page choice needs pages");
    const std::string title = "Выберите страницу — " + fileName;
    made_ = Dialogs::Create(builder.Context(), kId, title, false, 720, 552);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    if (!window_)
        throw std::logic_error("the page choice needs the Qt dialog host");
    window_->setMinimumSize(520, 380);
    InterfaceStyles& styles = builder.Styles();

    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(14, 10, 14, 14);
    rows->setSpacing(4);
    for (int page = 1; page <= pageCount; ++page) {
        const std::string caption = "Страница " + std::to_string(page);
        UButton* row = builder.Button(std::string(kId) + ".page." + std::to_string(page), caption,
                                      [this, page] { Select(page); }, std::nullopt, "row", "",
                                      kPictureBox + 8);
        row->installEventFilter(new DoubleClicks(*this, page, row));
        auto* line = new QWidget;
        auto* cells = new QHBoxLayout(line);
        cells->setContentsMargins(0, 0, 0, 0);
        // The box keeps its size before the picture comes, so rows do not jump.
        auto* picture = new QLabel;
        picture->setObjectName(QString(kId) + ".picture." + QString::number(page));
        picture->setFixedSize(kPictureBox, kPictureBox);
        picture->setAlignment(Qt::AlignCenter);
        picture->installEventFilter(new DoubleClicks(*this, page, picture));
        cells->addWidget(picture);
        cells->addWidget(row, 1);
        // pages_, marks_ and pictures_ each gain one entry per turn of the loop, so page p is at
        // index p - 1 in all three.
        pictures_.push_back(picture);
        auto* mark = new TokenText(styles, "ErrorText", "Повреждена", 11);
        mark->hide();
        cells->addWidget(mark);
        rows->addWidget(line);
        pages_.push_back(row);
        marks_.push_back(mark);
    }
    rows->addStretch(1);
    auto* scroll = new UScroll(builder, std::string(kId) + ".scroll");
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);

    UButton* cancel = builder.Button(std::string(kId) + ".cancel", "Отмена",
                                     [this] { window_->Close(); }, std::nullopt, "button", "", 28);
    import_ = builder.Button(std::string(kId) + ".import", "Импортировать", [this] { Import(); },
                             std::nullopt, "button", "primary", 28);
    import_->SetPrimaryAction(true);
    QtWindow::MarkDefault(*import_, true);
    for (UButton* b : {cancel, import_})
        b->setMinimumWidth(88);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    note_ = new TokenText(styles, "ErrorText", "", 12);
    note_->setObjectName(QString(kId) + ".note");
    note_->SetWrap(true);
    note_->setContentsMargins(20, 16, 20, 0);
    note_->hide();
    column->addWidget(note_);
    column->addWidget(scroll, 1);
    column->addWidget(DesignKit::Divider(styles, false));
    column->addWidget(DesignKit::Footer(nullptr, cancel, import_));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, title,
        builder.Panel(std::string(kId) + ".root", title, body, "body"), false));

    // Keys no control took move the choice.
    window_->AddBubbleHandler([this](RoutedEvent& routed) {
        if (routed.Event->type() != QEvent::KeyPress)
            return;
        const int count = static_cast<int>(pages_.size());
        int target = 0;
        // The move stops at both ends: Up on page 1 gives max(1, 0) = 1, and Down on the last of 5
        // pages gives min(5, 6) = 5. Damaged pages are not skipped; stepping on one only turns the
        // import button off. Other keys return before Handled is set.
        switch (static_cast<QKeyEvent*>(routed.Event)->key()) {
            case Qt::Key_Up:
            case Qt::Key_Left: target = std::max(1, selected_ - 1); break;
            case Qt::Key_Down:
            case Qt::Key_Right: target = std::min(count, selected_ + 1); break;
            case Qt::Key_Home: target = 1; break;
            case Qt::Key_End: target = count; break;
            default: return;
        }
        Select(target);
        routed.Handled = true;
    });
    Select(1);
}

PdfPageWindow::~PdfPageWindow() = default;

// Page 0 is accepted and means no choice: no row matches it and the import button goes off. A page
// out of range leaves the old choice as it is. A damaged page can be selected, but not imported.
void PdfPageWindow::Select(int page) {
    if (page < 0 || page > static_cast<int>(pages_.size()))
        return;
    selected_ = page;
    for (size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->SetSelected(static_cast<int>(i) + 1 == page);
    import_->setEnabled(page > 0 && !damaged_.count(page));
}

void PdfPageWindow::Damage(int page, const std::string& problem) {
    if (page < 1 || page > static_cast<int>(pages_.size()) || !damaged_.insert(page).second)
        return;
    marks_[static_cast<size_t>(page - 1)]->show();
    pages_[static_cast<size_t>(page - 1)]->setToolTip(QString::fromStdString(problem));
    pages_[static_cast<size_t>(page - 1)]->setEnabled(false);
    std::string text;
    if (damaged_.size() == 1) {
        text = "Страница " + std::to_string(page) + " повреждена, её нельзя импортировать.";
    } else {
        text = "Страницы ";
        // damaged_ is an ordered set, so the note lists pages by number and not in the order they
        // were found: page 5 and then page 2 gives "2, 5".
        for (int p : damaged_)
            text += (p == *damaged_.begin() ? "" : ", ") + std::to_string(p);
        text += " повреждены, их нельзя импортировать.";
    }
    note_->SetText(text);
    note_->show();
    // Runs the selection again so that the import button turns off when the page just marked is
    // the selected one; the choice itself does not move.
    Select(selected_);
}

// Scales only downwards: 200 x 100 becomes 96 x 48, which shows as 48 x 24 in the box, while 60 x
// 40 keeps its pixels and shows as 30 x 20. A null picture leaves the row as it was.
void PdfPageWindow::Picture(int page, const QImage& picture) {
    if (page < 1 || page > static_cast<int>(pictures_.size()) || picture.isNull())
        return;
    QImage fitted = picture;
    if (std::max(picture.width(), picture.height()) > kPictureLongest)
        fitted = picture.scaled(kPictureLongest, kPictureLongest, Qt::KeepAspectRatio,
                                Qt::SmoothTransformation);
    // A page is paper: what it leaves transparent shows white, as it would print.
    QImage paper(fitted.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, fitted);
    }
    QPixmap shown = QPixmap::fromImage(paper);
    // Drawn at twice the box, so that it stays sharp on a doubled screen.
    shown.setDevicePixelRatio(2);
    pictures_[static_cast<size_t>(page - 1)]->setPixmap(shown);
}

// What the page checks share with the window: they outlive it when it closes mid-check.
struct PdfPageWindow::Checking {
    // Set while the dialog is open and null afterwards; CheckPages must test it after each wait
    // before it touches the window.
    PdfPageWindow* window = nullptr;
    PageCheck check;
    int count = 0;
    std::stop_source stop;
};

// The record comes by value, so the coroutine keeps it, with the check function in it, alive for
// as long as it runs. Pages go strictly one after another: the next check starts when the last
// result has been handed over.
Task<void> PdfPageWindow::CheckPages(std::shared_ptr<Checking> checking) {
    for (int page = 1; page <= checking->count; ++page) {
        if (checking->stop.stop_requested() || !checking->window)
            co_return;
        PageLook look;
        // An exception ends the checks of all later pages too, so a check must report a bad page
        // through Problem and throw only to stop.
        try {
            Task<PageLook> checked = checking->check(page, checking->stop.get_token());
            look = co_await std::move(checked);
        } catch (...) {
            co_return;  // cancelled as the window closed
        }
        if (!checking->window)
            co_return;
        if (look.Problem)
            checking->window->Damage(page, *look.Problem);
        else
            checking->window->Picture(page, look.Picture);
    }
}

// Tests the choice itself, since a double click gets here without the import button and its
// disabled state.
void PdfPageWindow::Import() {
    if (selected_ > 0 && !damaged_.count(selected_))
        window_->Close(std::string(kImported));
}

Task<std::optional<int>> PdfPageWindow::Show(UiWindow& owner, std::stop_token stop) {
    QPointer<QtDialogWindow> window(window_);
    // A stop (the program quits) closes the choice with nothing chosen.
    auto close = [window] {
        // The callback runs at once if the stop was already requested, and otherwise on the thread
        // that requests it. The zero timer moves the close to the window's event loop, and the
        // guarded pointer covers a window gone by then.
        QTimer::singleShot(0, window.data(), [window] {
            if (window)
                window->Close();
        });
    };
    std::stop_callback<decltype(close)> watch(stop, close);
    std::shared_ptr<Checking> checking;
    if (check_) {
        checking = std::make_shared<Checking>();
        checking->window = this;
        checking->check = check_;
        checking->count = static_cast<int>(pages_.size());
        Start(CheckPages(checking), QtExecutor::Interface());
    }
    QTimer::singleShot(0, window_, [this, window] {
        if (window && selected_ > 0)
            PageButton(selected_)->setFocus();
    });
    const std::optional<std::string> closed =
        co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
    if (checking) {
        // Cleared before the stop is requested, so a check that resumes because of it already
        // finds no window.
        checking->window = nullptr;
        checking->stop.request_stop();
    }
    // A stop wins even over a page taken just before it. An empty result also differs from the
    // word, so it gives no page.
    if (closed != std::string(kImported) || stop.stop_requested())
        co_return std::nullopt;
    co_return selected_;
}

Task<std::optional<int>> PdfPageWindow::Choose(UiBuilder& builder, UiWindow& owner,
                                               std::string fileName, int pageCount,
                                               std::stop_token stop, PageCheck check) {
    // The window lives in this coroutine's frame until Show has finished. The check is set first
    // because Show reads it once, as it opens; builder and owner are references and must last as
    // long.
    PdfPageWindow window(builder, fileName, pageCount);
    window.SetPageCheck(std::move(check));
    Task<std::optional<int>> shown = window.Show(owner, stop);
    co_return co_await std::move(shown);
}

namespace {

Task<PdfPageWindow::PageLook> CheckPage(PdfPages::Bytes bytes, int page, std::stop_token stop) {
    PdfPageWindow::PageLook look;
    try {
        Task<PdfPages::PageInfo> reading = FromFuture(PdfPages::InspectBytes(bytes, page, stop), stop);
        (void)co_await std::move(reading);
        Task<PdfPages::PageImage> rendered = FromFuture(
            PdfPages::RenderBytes(bytes, page, PdfPageWindow::kPictureLongest, stop), stop);
        const PdfPages::PageImage image = co_await std::move(rendered);
        auto decode = [png = image.Png] {
            QImage picture;
            if (!png || !picture.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"))
                throw InvalidDataError("Страница PDF не нарисована.");
            return picture;
        };
        Task<QImage> drawn = Background(decode);
        look.Picture = co_await std::move(drawn);
    } catch (const std::exception& failure) {
        // A cancelled check must not mark its page as damaged, so cancellation is passed on and
        // ends CheckPages; other standard exceptions become the page's problem.
        if (PdfCancelled::Stopped(std::current_exception()))
            throw;
        look.Problem = failure.what();
    }
    co_return look;
}

}  // namespace

PdfPageWindow::PageCheck PdfPageWindow::ChecksOf(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    return [bytes](int page, std::stop_token stop) { return CheckPage(bytes, page, stop); };
}

}  // namespace daduz
