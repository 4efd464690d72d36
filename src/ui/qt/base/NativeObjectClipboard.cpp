#include "ui/qt/base/NativeObjectClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "core/base/Errors.h"

namespace daduz {

namespace {

QString Type(std::string_view type) {
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

QClipboard& Clipboard() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw std::logic_error("Системный буфер обмена недоступен.");
    return *clipboard;
}

[[noreturn]] void TooMuch() {
    throw InvalidDataError("Слишком много данных");
}

[[noreturn]] void Unreadable() {
    throw InvalidDataError(NativeObjectClipboard::kReadFailed);
}

// The X11 connection of the program; none on another platform (offscreen, Wayland).
xcb_connection_t* X11() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The window that holds the X11 CLIPBOARD selection, XCB_NONE when nobody does (or off X11).
xcb_window_t SelectionOwner() {
    xcb_connection_t* c = X11();
    if (!c)
        return XCB_NONE;
    const char name[] = "CLIPBOARD";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_NONE)
        return XCB_NONE;
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr), &std::free);
    return owner ? owner->owner : XCB_NONE;
}

// Another program holds the clipboard and offered nothing, not even its list of types:
// it did not answer (every owner that answers lists at least that list itself).
bool SilentOwner(const QMimeData* data) {
    return (!data || data->formats().isEmpty()) && !QGuiApplication::clipboard()->ownsClipboard() &&
           SelectionOwner() != XCB_NONE;
}

// After a write the clipboard must hold the type; on X11 the program must own the selection.
void Written(const QString& type) {
    QClipboard& clipboard = Clipboard();
    const QMimeData* held = clipboard.mimeData(QClipboard::Clipboard);
    if (!held || !held->hasFormat(type) || (X11() && SelectionOwner() == XCB_NONE))
        throw std::logic_error(NativeObjectClipboard::kWriteFailed);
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
    Written(kMimeType);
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
    Written(Type(type));
}

bool NativeObjectClipboard::HasType(std::string_view type) {
    const QMimeData* data = Clipboard().mimeData(QClipboard::Clipboard);
    if (data && data->formats().contains(Type(type)))
        return true;
    // An owner that does not answer keeps paste offered: the paste then says why it failed.
    return SilentOwner(data);
}

std::optional<std::string> NativeObjectClipboard::ReadAs(std::string_view type) {
    const QMimeData* data = Clipboard().mimeData(QClipboard::Clipboard);
    if (!data || !data->formats().contains(Type(type))) {
        if (SilentOwner(data))
            Unreadable();
        return std::nullopt;
    }
    // The toolkit hands over the whole transfer: its size decides before any decoding. An
    // owner that offered the type and then refused it, or whose transfer broke off, gives
    // nothing.
    const QByteArray bytes = data->data(Type(type));
    if (bytes.isEmpty())
        Unreadable();
    if (static_cast<size_t>(bytes.size()) > kMaxBytes)
        TooMuch();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

Task<std::optional<std::string>> NativeObjectClipboard::ReadAsync() {
    co_return Read();
}

}  // namespace daduz
