/*
 * Sends an existing file's URI to the desktop's file manager without blocking, and opens the
 * containing folder instead when there is no session bus or the call comes back with an error. The
 * answer arrives through a watcher that frees itself.
 */
#include "app/home/HomeReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "home/ListedFile.h"

namespace daduz {

namespace {

void OpenFolder(const std::string& path) {
    // "/a/b.txt" gives "/a"; "/b.txt" has its only slash at 0 and gives "/", not an empty
    // argument.
    const size_t slash = path.rfind('/');
    const std::string folder =
        slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    // The folder is one argument of the program itself: no shell reads it.
    QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(folder)});
}

}  // namespace

std::string HomeReveal::FileUri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    // The byte must be unsigned: a space (0x20) becomes "%20" and 0xD0 becomes "%D0", while a
    // negative char would index outside the digits.
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~' ||
                           c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

void HomeReveal::Show(const std::string& path) {
    if (path.empty() || path.front() != '/' || !ListedFile::Exists(path))
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        OpenFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QString::fromStdString(FileUri(path))} << QString();
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    // The lambda keeps its own copy of the path, since Show has returned by then.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                     [path](QDBusPendingCallWatcher* done) {
                         if (done->isError())
                             OpenFolder(path);
                         done->deleteLater();
                     });
}

}  // namespace daduz
