// Holds the system clipboard the way another program would, for the paste refusals:
// "text" puts plain text, "big" our type with one byte over the payload limit, "damaged"
// our type with a broken payload. Prints "ready" once it owns the clipboard and keeps it
// until it is killed.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include "ui/qt/base/NativeObjectClipboard.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    auto* data = new QMimeData;
    const char* mode = argv[1];
    if (std::strcmp(mode, "text") == 0) {
        data->setText("Чай зелёный 100 г");
    } else if (std::strcmp(mode, "big") == 0) {
        data->setData(daduz::NativeObjectClipboard::kMimeType,
                      QByteArray(qsizetype(daduz::NativeObjectClipboard::kMaxBytes + 1), ' '));
    } else {
        data->setData(daduz::NativeObjectClipboard::kMimeType,
                      QByteArray("{\"version\":1,\"elements\":[{\"id\":\"a\",\"kind\":"));
    }
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
