/*
 * Asks the desktop's settings portal over the session bus for the colour scheme and turns the
 * answer into a theme name. Read makes one asynchronous call and suspends until it finishes, while
 * Watch subscribes to later changes through a SchemeWatcher; neither needs the other. Both unwrap
 * nested variants down to an unsigned number and hand it to ThemeFor, which also gives a theme
 * when there is no number.
 */
#include "ui/qt/base/ColorSchemePortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QObject>

#include <memory>

#include "ui/qt/base/EventGuard.h"

namespace daduz {

namespace {

constexpr char kService[] = "org.freedesktop.portal.Desktop";
constexpr char kPath[] = "/org/freedesktop/portal/desktop";
constexpr char kInterface[] = "org.freedesktop.portal.Settings";

// The portal wraps the value in one variant (ReadOne) or two (the older Read).
std::optional<uint32_t> SchemeOf(const QDBusMessage& reply) {
    // An error message, the time-out's included, is not a ReplyMessage and so ends as none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return std::nullopt;
    QVariant value = reply.arguments().front();
    // Each turn peels one variant, at most three. A Read answer holding 1 inside two variants
    // takes two turns, leaves the plain 1 and becomes "Dark".
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    // The type must match exactly: a signed number or a string gives none instead of being
    // converted.
    if (value.metaType() != QMetaType::fromType<uint32_t>())
        return std::nullopt;
    return value.value<uint32_t>();
}

// Hears the portal's SettingChanged signal and passes on the colour scheme's changes.
class SchemeWatcher final : public QObject {
    Q_OBJECT
  public:
    SchemeWatcher(QObject* owner, std::function<void(const std::string&)> changed)
        : QObject(owner), changed_(std::move(changed)) {}

  public Q_SLOTS:
    void SettingChanged(const QDBusMessage& message) {
        EventGuard::Run("colour scheme change", [&] {
            const QList<QVariant> args = message.arguments();
            // The portal sends this signal for its other settings too; those end here without a
            // call to changed_.
            if (args.size() != 3 || args[0].toString() != "org.freedesktop.appearance" ||
                args[1].toString() != "color-scheme")
                return;
            QVariant inner = args[2];
            for (int depth = 0;
                 depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
                inner = inner.value<QDBusVariant>().variant();
            const std::optional<uint32_t> scheme =
                inner.metaType() == QMetaType::fromType<uint32_t>()
                    ? std::optional<uint32_t>(inner.value<uint32_t>())
                    : std::nullopt;
            changed_(ColorSchemePortal::ThemeFor(scheme));
        });
    }

  private:
    std::function<void(const std::string&)> changed_;
};

}  // namespace

bool ColorSchemePortal::Watch(QObject* owner,
                              std::function<void(const std::string& theme)> changed) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The owner is the watcher's parent, so Qt deletes the watcher with it and the signal
    // connection ends then.
    auto* watcher = new SchemeWatcher(owner, std::move(changed));
    return bus.connect(kService, kPath, kInterface, "SettingChanged", watcher,
                       SLOT(SettingChanged(QDBusMessage)));
}

std::string ColorSchemePortal::ThemeFor(std::optional<uint32_t> colorScheme) {
    // An empty optional compares unequal to 1, so none, 0 and 2 all give "Light".
    return colorScheme == 1u ? "Dark" : "Light";
}

Task<std::string> ColorSchemePortal::Read(std::chrono::milliseconds timeOut) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return ThemeFor(std::nullopt);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Read");
    call << QString("org.freedesktop.appearance") << QString("color-scheme");
    // Clamped before narrowing to int: 500 stays 500, 0 becomes 1 and 90000 becomes 60000. A value
    // of -1, which Qt would take as its default time-out, also becomes 1.
    const int ms = static_cast<int>(std::clamp<int64_t>(timeOut.count(), 1, 60'000));

    CompletionSource<std::optional<uint32_t>> answer;
    auto done = answer.Wait();
    // The watcher belongs to the call; it reports once, with the reply, an error or the
    // time-out's error, and is deleted afterwards.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, ms));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     EventGuard::Wrap("colour scheme answer",
                                      [answer](QDBusPendingCallWatcher* finished) mutable {
                                          answer.SetResult(SchemeOf(finished->reply()));
                                          finished->deleteLater();
                                      }));
    co_return ThemeFor(co_await std::move(done));
}

}  // namespace daduz

#include "ColorSchemePortal.moc"
