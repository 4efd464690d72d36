/*
 * Builds the common frame of a window's content and runs a pick menu as an awaitable task. Pick
 * turns its entries into a QMenu, notes the menu on the anchor as a property that OpenMenu reads,
 * and waits on a completion source. A chosen action, a menu that hides and a menu that would not
 * open all end in the same one-shot callback, so the waiting caller resumes once, with a key or
 * with none.
 */
#include "ui/qt/windows/DataWindowChrome.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/controls/Interactions.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/windows/WindowChrome.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {

namespace {

constexpr char kMenuProperty[] = "daduzPickMenu";

// Captions are outside text: an ampersand is a character, never a mnemonic.
QString Caption(const std::string& text) {
    QString caption = QtPaint::Q(text);
    // Qt draws a doubled ampersand as one: "R&D" is passed as "R&&D" and shows as "R&D".
    caption.replace(QLatin1Char('&'), QLatin1String("&&"));
    return caption;
}

}  // namespace

QWidget* DataWindowChrome::Wrap(QtWindow& window, UiBuilder& builder, std::string_view prefix,
                                std::string_view title, QWidget* content, bool enableMinimize) {
    window.SetTitle(std::string(title));
    auto* wrapped = new QWidget;
    auto* column = new QVBoxLayout(wrapped);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(builder.Line(std::string(prefix) + ".title.divider", false, wrapped));
    if (content)
        column->addWidget(content, 1);
    if (enableMinimize) {
        QPointer<QtWindow> self = &window;
        window.OnOpened([self](UiWindow&) {
            if (self)
                NativeSheetChrome::EnableMinimize(*self);
        });
    }
    return wrapped;
}

QMenu* DataWindowChrome::OpenMenu(const QWidget& anchor) {
    // An unset or cleared property converts to a null pointer, which is how "no pick running" is
    // told.
    return anchor.property(kMenuProperty).value<QMenu*>();
}

Task<std::optional<std::string>> DataWindowChrome::Pick(QtWindow& window, QWidget& anchor,
                                                        UiBuilder& builder, std::string menuId,
                                                        PickEntry::Choices choices,
                                                        std::optional<PickEntry::Tips> tips) {
    const std::vector<PickEntry> entries =
        PickEntry::Build(menuId, choices, tips ? &*tips : nullptr);
    CompletionSource<std::optional<std::string>> result;
    auto done = result.Wait();
    // The flag is shared because each connection holds its own copy of the callback; a plain bool
    // would be set in one copy and missed by the others.
    auto completed = std::make_shared<bool>(false);
    auto complete = [result, completed](std::optional<std::string> key) mutable {
        if (*completed)
            return;
        *completed = true;
        result.SetResult(std::move(key));
    };

    auto* menu = new QMenu(&window);
    menu->setObjectName(QtPaint::Q(menuId));
    // The menu deletes itself once closed, which is why the window's handler below holds it
    // through a QPointer.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    menu->setMinimumWidth(anchor.width());
    for (const PickEntry& entry : entries) {
        if (entry.Type == PickEntry::Kind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(Caption(entry.Caption));
        action->setObjectName(QtPaint::Q(entry.Id));
        action->setEnabled(entry.Enabled);
        if (entry.Type == PickEntry::Kind::Heading) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
        }
        if (entry.Tip)
            action->setToolTip(QtPaint::PlainTip(QtPaint::Q(*entry.Tip)));
        QObject::connect(action, &QAction::triggered, menu, [complete, key = entry.Key]() mutable {
            EventGuard::Run("pick", [&] { complete(key); });
        });
    }

    // Closing the window closes the menu, which then ends the pick through aboutToHide. The token
    // is kept so that the handler can be taken off again; otherwise each pick would leave one more
    // on the window.
    const int32_t closedToken = window.OnClosed([menu = QPointer<QMenu>(menu)](UiWindow&,
                                                                               const std::any&) {
        if (menu)
            menu->close();
    });
    QPointer<QtWindow> self = &window;
    QPointer<QWidget> anchorP = &anchor;
    auto unsubscribe = [self, closedToken] {
        if (self)
            self->RemoveHandler(closedToken);
    };
    // After a choice the queued call finds the flag set and does nothing. It is posted to the
    // application object, since the menu may be deleted before the loop gets to it.
    QObject::connect(menu, &QMenu::aboutToHide, menu, [complete, unsubscribe, anchorP]() mutable {
        if (anchorP)
            anchorP->setProperty(kMenuProperty, QVariant());
        unsubscribe();
        // A triggered action completes after the hide: the none waits for the loop.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [complete]() mutable { complete(std::nullopt); }, Qt::QueuedConnection);
    });
    // Set before the menu opens, so OpenMenu already finds it while the menu is coming up.
    anchor.setProperty(kMenuProperty, QVariant::fromValue(menu));
    // A menu that did not open is not closed either, so the property, the window's handler and the
    // menu itself are cleaned up here by hand.
    if (!Interactions::OpenMenu(*menu, anchor, builder.Clock())) {
        anchor.setProperty(kMenuProperty, QVariant());
        unsubscribe();
        menu->deleteLater();
        complete(std::nullopt);
    }
    co_return co_await std::move(done);
}

}  // namespace daduz
