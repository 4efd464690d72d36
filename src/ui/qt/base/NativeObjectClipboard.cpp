#include "ui/qt/base/NativeObjectClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>
#include <stdexcept>

#include "core/base/Errors.h"

namespace daduz {

namespace {

QClipboard& Clipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::logic_error("Системный буфер обмена недоступен.");
    return *clipboard;
}

[[noreturn]] void TooMuch() {
    throw InvalidDataError("Слишком много данных");
}

}  // namespace

namespace {

QString Type(std::string_view type) {
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

}  // namespace

void NativeObjectClipboard::Write(std::string_view payload, std::string_view text) {
    if (payload.empty() || payload.size() > kMaxBytes)
        TooMuch();
    auto data = std::make_unique<QMimeData>();
    data->setData(kMimeType, QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    if (!text.empty())
        data->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // The clipboard owns the data from here and drops what it held before.
    Clipboard().setMimeData(data.release(), QClipboard::Clipboard);
}

bool NativeObjectClipboard::Has() {
    return HasType(kMimeType);
}

std::optional<std::string> NativeObjectClipboard::Read() {
    return ReadAs(kMimeType);
}

void NativeObjectClipboard::WriteAs(std::string_view type, std::string_view payload) {
    if (payload.empty() || payload.size() > kMaxBytes)
        TooMuch();
    auto data = std::make_unique<QMimeData>();
    data->setData(Type(type), QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    Clipboard().setMimeData(data.release(), QClipboard::Clipboard);
}

bool NativeObjectClipboard::HasType(std::string_view type) {
    const QMimeData* data = Clipboard().mimeData(QClipboard::Clipboard);
    return data && data->hasFormat(Type(type));
}

std::optional<std::string> NativeObjectClipboard::ReadAs(std::string_view type) {
    const QMimeData* data = Clipboard().mimeData(QClipboard::Clipboard);
    if (!data || !data->hasFormat(Type(type)))
        return std::nullopt;
    // The toolkit hands over the whole transfer: its size decides before any decoding.
    const QByteArray bytes = data->data(Type(type));
    if (bytes.isEmpty() || static_cast<size_t>(bytes.size()) > kMaxBytes)
        TooMuch();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Task<std::optional<std::string>> NativeObjectClipboard::ReadAsync() {
    co_return Read();
}

}  // namespace daduz
