// A process that puts a payload on the clipboard and keeps it there, or reads one, so the
// object clipboard is tried between two programs as users have it.
//   write <file>   the file's bytes through NativeObjectClipboard, then serve until killed
//   offer <n>      n bytes under the program's type, bypassing the writer's limit
//   text           only a text that looks like a payload
//   read           "bytes <n> <sha256>", "none" or "refused <message>"
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QMimeData>

#include <cstdio>
#include <exception>
#include <string>

#include "ui/qt/base/NativeObjectClipboard.h"

using daduz::NativeObjectClipboard;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    auto serve = [&] {
        std::printf("ready\n");
        std::fflush(stdout);
        return app.exec();
    };
    try {
        if (mode == "write" && argc > 2) {
            QFile file(argv[2]);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            const QByteArray bytes = file.readAll();
            NativeObjectClipboard::Write(std::string(bytes.constData(), bytes.size()));
            return serve();
        }
        if (mode == "offer" && argc > 2) {
            auto* data = new QMimeData;
            data->setData(NativeObjectClipboard::kMimeType, QByteArray(std::stoll(argv[2]), 'x'));
            QGuiApplication::clipboard()->setMimeData(data);
            return serve();
        }
        if (mode == "text") {
            QGuiApplication::clipboard()->setText(R"({"format":"application/x-labelpexton-elements+json"})");
            return serve();
        }
        if (mode == "read") {
            const auto payload = NativeObjectClipboard::Read();
            if (!payload) {
                std::printf("none\n");
                return 0;
            }
            const QByteArray hash = QCryptographicHash::hash(
                QByteArray(payload->data(), static_cast<qsizetype>(payload->size())),
                QCryptographicHash::Sha256);
            std::printf("bytes %zu %s\n", payload->size(), hash.toHex().constData());
            return 0;
        }
    } catch (const std::exception& e) {
        std::printf("refused %s\n", e.what());
        return 0;
    }
    return 2;
}
