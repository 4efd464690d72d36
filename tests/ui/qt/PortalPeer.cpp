// A desktop settings portal on the session bus of DBUS_SESSION_BUS_ADDRESS, answering the
// colour-scheme question as its argument says: "dark" (1), "light" (2), "default" (0),
// "text" (a text, not a number), "error" (an error reply), "silent" (never answers),
// "plain" (dark, the number in one variant only). Prints "ready" once it owns the portal's name.
// A line "dark" or "light" on standard input switches the answer and announces the change
// with the portal's SettingChanged signal.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <unistd.h>

#include <cstdio>

namespace {

class Portal final : public QDBusVirtualObject {
  public:
    explicit Portal(QString mode) : mode_(std::move(mode)) {}

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.portal.Settings" ||
            (message.member() != "Read" && message.member() != "ReadOne"))
            return false;
        if (mode_ == "silent")
            return true;  // swallowed: the caller's time-out decides
        if (mode_ == "error") {
            connection.send(message.createErrorReply("org.freedesktop.portal.Error.NotFound",
                                                     "Requested setting not found"));
            return true;
        }
        QVariant value;
        if (mode_ == "text")
            value = QVariant::fromValue(QString("prefer-dark"));
        else
            value = QVariant::fromValue(mode_ == "dark" || mode_ == "plain" ? 1u
                                        : mode_ == "light"                  ? 2u
                                                                            : 0u);
        QVariant inner = QVariant::fromValue(QDBusVariant(value));
        if (mode_ != "plain")
            inner = QVariant::fromValue(QDBusVariant(inner));
        connection.send(message.createReply(QVariantList{inner}));
        return true;
    }

    void Switch(const QString& mode, QDBusConnection& bus) {
        mode_ = mode;
        QDBusMessage signal = QDBusMessage::createSignal(
            "/org/freedesktop/portal/desktop", "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(mode == "dark" ? 1u : 2u)));
        bus.send(signal);
    }

  private:
    QString mode_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString("dark");
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal(mode);
    if (!bus.registerVirtualObject("/org/freedesktop/portal/desktop", &portal) ||
        !bus.registerService("org.freedesktop.portal.Desktop")) {
        std::fprintf(stderr, "portal peer: %s\n", qPrintable(bus.lastError().message()));
        return 2;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        const QString line = QString::fromLatin1(buffer, static_cast<int>(n)).trimmed();
        if (line == "dark" || line == "light") {
            portal.Switch(line, bus);
            std::printf("switched\n");
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
