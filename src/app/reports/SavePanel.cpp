#include "app/reports/SavePanel.h"

#include <QFileDialog>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>
#include <string>

#include "core/base/Task.h"

namespace daduz {

namespace {

using Answer = CompletionSource<std::optional<std::string>>;

// Outside the coroutine: GCC 12 mishandles lambdas made inside one.
void Open(QWidget* parent, const SupportReport::SaveQuestion& question, Answer result) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(question.Title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, false);
    // Qt's own panel: the same on every desktop and under a bare X server.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setObjectName("support-report.save-panel");
    if (!question.Extension.empty()) {
        dialog->setDefaultSuffix(QString::fromStdString(question.Extension));
        dialog->setNameFilter(QString::fromStdString("*." + question.Extension));
    }
    dialog->selectFile(QString::fromStdString(question.SuggestedName));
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
                         // A file without a local path comes back as an empty text.
                         result.SetResult(std::optional<std::string>(
                             url.isLocalFile() ? url.toLocalFile().toStdString() : std::string()));
                     });
    dialog->open();
}

Task<std::optional<std::string>> Ask(QPointer<QWidget> parent,
                                     SupportReport::SaveQuestion question) {
    Answer result;
    auto done = result.Wait();
    Open(parent, question, std::move(result));
    co_return co_await std::move(done);
}

using Chosen = CompletionSource<std::vector<std::string>>;

void OpenFiles(QWidget* parent, const std::string& title, const std::string& filterName,
               const std::vector<std::string>& endings, Chosen result) {
    auto* dialog = new QFileDialog(parent, QString::fromStdString(title));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setObjectName("feedback.open-panel");
    QString patterns;
    for (const std::string& ending : endings)
        patterns += (patterns.isEmpty() ? "*" : " *") + QString::fromStdString(ending);
    dialog->setNameFilter(QString::fromStdString(filterName) + " (" + patterns + ")");
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, result, answered](int code) mutable {
                         if (*answered)
                             return;
                         *answered = true;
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

}  // namespace

Task<std::vector<std::string>> SavePanel::Open(QWidget* parent, std::string title,
                                               std::string filterName,
                                               std::vector<std::string> endings) {
    Chosen result;
    auto done = result.Wait();
    OpenFiles(parent, title, filterName, endings, std::move(result));
    co_return co_await std::move(done);
}

SupportReport::SavePanel SavePanel::Over(QWidget* parent) {
    QPointer<QWidget> owner(parent);
    return [owner](const SupportReport::SaveQuestion& question) {
        return Ask(owner, question);
    };
}

}  // namespace daduz
