#include "ui/qt/windows/NativeDialog.h"

#include <QFileDialog>
#include <QPointer>

#include <functional>

#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

Task<std::optional<std::string>> Show(QWidget* owner, std::string title, std::string filterName,
                                      std::vector<std::string> patterns) {
    std::string filter = filterName + " (";
    for (size_t i = 0; i < patterns.size(); ++i)
        filter += (i ? " " : "") + patterns[i];
    filter += ")";
    auto* panel = new QFileDialog(owner, QString::fromStdString(title));
    panel->setObjectName("native.open");
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(QString::fromStdString(filter));
    // The toolkit's own panel: the same on every desktop, and reachable by the tests.
    panel->setOption(QFileDialog::DontUseNativeDialog, true);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    CompletionSource<std::optional<std::string>> chosen;
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [chosen](const QString& file) mutable {
        chosen.SetResult(std::optional<std::string>(file.toStdString()));
    });
    QObject::connect(panel, &QFileDialog::finished, panel, [chosen](int) mutable {
        chosen.SetResult(std::optional<std::string>());
    });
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
                                                        std::vector<std::string> patterns) {
    // A named function, not a temporary of the co_await: GCC 12 destroys a lambda that owns
    // strings twice when it is passed by value to a coroutine there.
    std::function<Task<std::optional<std::string>>()> show = [owner, title, filterName,
                                                              patterns]() {
        return Show(owner, title, filterName, patterns);
    };
    co_return co_await builder.NativeDialog<std::optional<std::string>>(std::move(show));
}

}  // namespace daduz
