// The desktop's file manager as the home window asks it over D-Bus: owns
// org.freedesktop.FileManager1 on the session bus of DBUS_SESSION_BUS_ADDRESS and prints
// "ShowItems <uri> ..." for every call. Prints "ready" once it owns the name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>

#include <cstdio>

namespace {

class FileManager final : public QDBusVirtualObject {
  public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != "org.freedesktop.FileManager1" ||
            message.member() != "ShowItems")
            return false;
        const QStringList uris = message.arguments().value(0).toStringList();
        std::printf("ShowItems %s\n", qPrintable(uris.join(' ')));
        std::fflush(stdout);
        connection.send(message.createReply());
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    FileManager manager;
    if (!bus.registerVirtualObject("/org/freedesktop/FileManager1", &manager) ||
        !bus.registerService("org.freedesktop.FileManager1")) {
        std::fprintf(stderr, "file manager peer: %s\n", qPrintable(bus.lastError().message()));
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
