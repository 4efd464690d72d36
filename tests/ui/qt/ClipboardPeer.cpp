// A process that puts a payload on the clipboard and keeps it there, or reads one, so the
// object clipboard is tried between two programs as users have it.
//   write <file>   the file's bytes through NativeObjectClipboard, then serve until killed
//   offer <n>      n bytes under the program's type, bypassing the writer's limit
//   text           only a text that looks like a payload
//   silent         owns the X11 clipboard and never answers a request
//   refuse         lists the program's type, then refuses every conversion of it
//   read           "bytes <n> <sha256>", "none" or "refused <message>"
#include <QApplication>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QMimeData>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "ui/qt/base/NativeObjectClipboard.h"

using daduz::NativeObjectClipboard;

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// An owner of the clipboard written against the X protocol itself, to misbehave as no
// toolkit does: silent answers nothing; otherwise the list of types names the program's
// type and every conversion of it is refused.
int Misbehave(bool silent) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t type = Atom(c, NativeObjectClipboard::kMimeType);
    xcb_set_selection_owner(c, window, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_SELECTION_REQUEST && !silent) {
            const auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            xcb_selection_notify_event_t notify{};
            notify.response_type = XCB_SELECTION_NOTIFY;
            notify.time = request->time;
            notify.requestor = request->requestor;
            notify.selection = request->selection;
            notify.target = request->target;
            notify.property = XCB_NONE;
            if (request->target == targets) {
                const xcb_atom_t list[] = {targets, type};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                    XCB_ATOM_ATOM, 32, 2, list);
                notify.property = request->property;
            }
            xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                           reinterpret_cast<const char*>(&notify));
            xcb_flush(c);
        }
        std::free(event);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "silent" || mode == "refuse")
        return Misbehave(mode == "silent");
    QApplication app(argc, argv);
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
