/*
 * Turns Qt file panels into awaitable tasks: a panel is opened with open(), which returns at once,
 * and a signal of the panel later completes the CompletionSource the coroutine waits on. OpenFile
 * goes through the builder's NativeDialog by itself, while Save, Open and Folder only show their
 * panel and leave that wrapping to the caller. The helpers that build those three panels are plain
 * functions that receive the completion source by value and keep it alive inside the signal
 * handler.
 */
#include "ui/qt/windows/NativeDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QWidget>
#include <QPointer>

#include <functional>
#include <memory>

#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

Task<std::optional<std::string>> Show(QWidget* owner, std::string title, std::string filterName,
                                      std::vector<std::string> patterns, std::string allFilesName) {
    // Qt reads the patterns from the brackets, separated by spaces: "Images" with "*.png" and
    // "*.jpg" becomes "Images (*.png *.jpg)".
    std::string filter = filterName + " (";
    for (size_t i = 0; i < patterns.size(); ++i)
        filter += (i ? " " : "") + patterns[i];
    filter += ")";
    auto* panel = new QFileDialog(owner, QString::fromStdString(title));
    panel->setObjectName("native.open");
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList filters{QString::fromStdString(filter)};
    if (!allFilesName.empty())
        filters << QString::fromStdString(allFilesName + " (*)");
    panel->setNameFilters(filters);
    // The toolkit's own panel: the same on every desktop, and reachable by the tests.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    // The panel frees itself once closed, so nothing here may touch it after the wait.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    CompletionSource<std::optional<std::string>> chosen;
    // The handlers hold copies of the completion source, not references, because they are stored
    // in the connections.
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen](const QString& file) mutable {
        chosen.SetResult(std::optional<std::string>(file.toStdString()));
    });
    // finished also comes when the panel is cancelled, where fileSelected does not, so this is
    // what ends the wait without a choice.
    QObject::connect(panel, &QFileDialog::finished, panel, [chosen](int) mutable {
        chosen.SetResult(std::optional<std::string>());
    });
    // Covers a panel destroyed along with its owner before it finished; otherwise the coroutine
    // would stay suspended. The connection has no receiver object, as the panel itself is going
    // away.
    QObject::connect(panel, &QObject::destroyed, [chosen]() mutable {
        chosen.SetResult(std::optional<std::string>());
    });
    panel->open();
    co_return co_await chosen.Wait();
}

}  // namespace

Task<std::optional<std::string>> NativeDialog::OpenFile(UiBuilder& builder, QWidget* owner,
                                                        std::string title,
                                                        std::string filterName,
                                                        std::vector<std::string> patterns,
                                                        std::string allFilesName) {
    // A named function, not a temporary of the co_await: GCC 12 destroys a lambda that owns
    // strings twice when it is passed by value to a coroutine there.
    std::function<Task<std::optional<std::string>>()> show = [owner, title, filterName, patterns,
                                                              allFilesName]() {
        // The lambda owns copies of the texts, so the panel can be made whenever the builder calls
        // it; the owner is kept as a plain pointer and must still exist then.
        return Show(owner, title, filterName, patterns, allFilesName);
    };
    co_return co_await builder.NativeDialog<std::optional<std::string>>(std::move(show));
}

namespace {

using Answer = CompletionSource<std::optional<std::string>>;

// Outside the coroutine: GCC 12 mishandles lambdas made inside one.
void OpenSave(QWidget* parent, const std::string& title, const std::string& suggestedName,
              const std::string& extension, Answer result) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // With this option off, Qt asks before an existing file is accepted.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // Qt's own panel: the same on every desktop and under a bare X server.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setObjectName("native.save-panel");
    if (!extension.empty()) {
        // The suffix is added to a name typed without one: with "txt", "report" comes back as
        // "report.txt". An empty extension leaves both the suffix and the filter unset.
        dialog->setDefaultSuffix(QString::fromStdString(extension));
        dialog->setNameFilter(QString::fromStdString("*." + extension));
    }
    // A suggestion with a folder opens the panel there; a bare name in the panel's own.
    const QFileInfo suggested(QString::fromStdString(suggestedName));
    // "/home/u/a.txt" opens the folder "/home/u" with "a.txt" filled in, while "a.txt" only fills
    // in the name.
    if (suggested.isAbsolute()) {
        dialog->setDirectory(suggested.absolutePath());
        dialog->selectFile(suggested.fileName());
    } else {
        dialog->selectFile(QString::fromStdString(suggestedName));
    }
    // Shared, so that every copy of the handler sees the same flag and the result is set once, by
    // the first finished signal.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, result, answered](int code) mutable {
                         if (*answered)
                             return;
                         *answered = true;
                         // Acceptance without a selected address counts as a cancel, which also
                         // keeps first() off an empty list.
                         if (code != QDialog::Accepted || dialog->selectedUrls().isEmpty()) {
                             result.SetResult(std::optional<std::string>());
                             return;
                         }
                         const QUrl url = dialog->selectedUrls().first();
                         // A file without a local path comes back as an empty text.
                         result.SetResult(std::optional<std::string>(
                             url.isLocalFile() ? url.toLocalFile().toStdString() : std::string()));
                     });
    dialog->open();
}


using Chosen = CompletionSource<std::vector<std::string>>;

// Completes with the list of paths; a cancelled panel gives an empty list, as there is no separate
// value for it.
void OpenFiles(QWidget* parent, const std::string& title, const std::string& filterName,
               const std::vector<std::string>& endings, Chosen result) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setObjectName("native.open-panel");
    QString patterns;
    // The star is put before each ending here, so ".pdf" and ".txt" become "*.pdf *.txt"; callers
    // pass endings without it.
    for (const std::string& ending : endings)
        patterns += (patterns.isEmpty() ? "*" : " *") + QString::fromStdString(ending);
    dialog->setNameFilter(QString::fromStdString(filterName) + " (" + patterns + ")");
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, result, answered](int code) mutable {
                         if (*answered)
                             return;
                         *answered = true;
                         // The list keeps one entry per selected address, so an empty text holds
                         // the place of a file without a local path and positions still match the
                         // selection.
                         std::vector<std::string> paths;
                         if (code == QDialog::Accepted)
                             for (const QUrl& url : dialog->selectedUrls())
                                 paths.push_back(url.isLocalFile()
                                                     ? url.toLocalFile().toStdString()
                                                     : std::string());
                         result.SetResult(std::move(paths));
                     });
    dialog->open();
}

// Shares the answer's shape with OpenSave: no value for a cancel, an empty text for a folder
// without a local path.
void OpenFolder(QWidget* parent, const std::string& title, Answer result) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    // Files are left out of the listing, since only a folder can be the answer.
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setObjectName("native.folder-panel");
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, result, answered](int code) mutable {
                         if (*answered)
                             return;
                         *answered = true;
                         if (code != QDialog::Accepted || dialog->selectedUrls().isEmpty()) {
                             result.SetResult(std::optional<std::string>());
                             return;
                         }
                         const QUrl url = dialog->selectedUrls().first();
                         result.SetResult(std::optional<std::string>(
                             url.isLocalFile() ? url.toLocalFile().toStdString() : std::string()));
                     });
    dialog->open();
}

}  // namespace

Task<std::optional<std::string>> NativeDialog::Folder(QWidget* parent, std::string title) {
    Answer result;
    // The wait is taken before the source is moved into the helper; after the move this local no
    // longer refers to the pending answer.
    auto done = result.Wait();
    OpenFolder(parent, title, std::move(result));
    co_return co_await std::move(done);
}

// The texts are taken by value because a coroutine's reference parameters could dangle once it
// suspends.
Task<std::optional<std::string>> NativeDialog::Save(QWidget* parent, std::string title,
                                                   std::string suggestedName,
                                                   std::string extension) {
    Answer result;
    auto done = result.Wait();
    // OpenSave returns as soon as the panel is open; the answer arrives later through its finished
    // handler.
    OpenSave(parent, title, suggestedName, extension, std::move(result));
    co_return co_await std::move(done);
}

Task<std::vector<std::string>> NativeDialog::Open(QWidget* parent, std::string title,
                                               std::string filterName,
                                               std::vector<std::string> endings) {
    Chosen result;
    // Same order as in Save: first the wait, then the move of the source.
    auto done = result.Wait();
    OpenFiles(parent, title, filterName, endings, std::move(result));
    co_return co_await std::move(done);
}

}  // namespace daduz
