// daduz-canvas-view: a label on the paper canvas in a window of its own, for checks on a real
// display. It prints one line for each state a check waits for:
//   ready <viewport x> <y> <width> <height>     (screen coordinates of the viewport)
//   frame <n> <reference.png> <zoom> <paper x> <y> <width> <height> <viewport x> <y>
//         (the paper in viewport coordinates, the viewport on the screen)
//   guide <vertical 0|1> <position>               (viewport coordinates, for each guide drawn)
//   painted <n>
//   status <text>
//   saved <n> <path>                              (Control+S wrote the label there)
// Keys: T and R arm the text and rectangle tools; a drawn box becomes the element, a text is
// then edited in place, as a double click on a text does.
// Each frame's reference is the canvas layer drawn from nothing for the same view, over the
// viewport's background: what the print drawing makes of the scene there.
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "app/canvas/CanvasFixture.h"
#include "app/canvas/InlineTextEditor.h"
#include "authoring/CanvasCreation.h"
#include <fstream>
#include "core/json/JsonWriter.h"
#include "canvas/CanvasRulers.h"
#include "core/base/Executor.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/text/UiClock.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/QtExecutor.h"
#include "ui/qt/base/QtTimers.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/UiApplication.h"
#include "ui/qt/controls/UiBuilder.h"

namespace daduz {
namespace {

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string Num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Tells when a paint of the canvas has finished, and when the window manager moved the
// window.
class PaintWatch final : public QObject {
  public:
    int* frame = nullptr;
    std::function<void()> moved;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move && moved) {
            moved();
        } else if (event->type() == QEvent::Paint) {
            const int n = *frame;
            QTimer::singleShot(0, [n] { Say("painted " + std::to_string(n)); });
        }
        return false;
    }
};

// The harness's keys, seen before any widget: the tools, saving and undo.
class KeyWatch final : public QObject {
  public:
    std::function<bool(QObject*, QKeyEvent*)> press;
    bool eventFilter(QObject* target, QEvent* event) override {
        return event->type() == QEvent::KeyPress && target->isWidgetType() && press &&
               press(target, static_cast<QKeyEvent*>(event));
    }
};

}  // namespace
}  // namespace daduz

int main(int argc, char** argv) {
    using namespace daduz;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LABEL.qx OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::string label = argv[1];
    const std::string out = argv[2];
    UiApplication app(argc, argv);
    Executor::Scope queue(QtExecutor::Interface());
    QTemporaryDir folder;
    QtTimers timers;
    InterfaceStyles styles(InterfaceStyles::Services{QtExecutor::Interface(), UiClock::System(), timers},
                           folder.filePath("interface-style.json").toStdString());
    styles.SetTheme("Light");
    UiContext context;
    UiBuilder builder({context, styles, UiClock::System(), timers, nullptr});

    StageEditor editor(testing_canvas::Shaper());
    try {
        editor.CurrentDocument().New(testing_canvas::ReadLabel(label), false);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }

    QtWindow window;
    context.Window(window, "editor");
    window.SetTitle("Холст");
    window.resize(1100, 720);
    auto* scroll = new QScrollArea(&window);
    scroll->setGeometry(0, 0, 1100, 720);
    scroll->setFrameShape(QFrame::NoFrame);
    // A mid grey around the paper, so the white paper's edges are plain on a photograph.
    QPalette palette = scroll->viewport()->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    scroll->viewport()->setPalette(palette);
    scroll->viewport()->setBackgroundRole(QPalette::Window);
    scroll->viewport()->setAutoFillBackground(true);

    auto* canvas = new PaperCanvas(&editor, [](const std::string& m) { Say("error " + m); }, &builder);
    CanvasWorkspace workspace(*scroll, *canvas);
    workspace.StatusChanged = [](const std::string& s) { Say("status " + s); };
    InlineEditing inlineText(*canvas, [](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            Say(std::string("error ") + e.what());
        }
    });
    canvas->Gesture().TextEditRequested.Subscribe([&](std::string id) { inlineText.Begin(id); });
    canvas->Gesture().CreationCompleted.Subscribe([&](CanvasGesture::Creation c) {
        try {
            const std::string id = CanvasCreation::Create(
                editor, {c.Kind, c.X, c.Y, c.Width, c.Height, c.Rises});
            if (c.Kind == "text") {
                inlineText.Begin(id, true);
            }
        } catch (const std::exception& e) {
            Say(std::string("error ") + e.what());
        }
    });
    int saves = 0;
    const auto save = [&] {
        if (!inlineText.End(false)) {
            return;
        }
        const std::string path = out + "/saved-" + std::to_string(++saves) + ".qx";
        std::ofstream(path, std::ios::binary) << JsonWriter::Indented(*editor.CurrentDocument().View());
        Say("saved " + std::to_string(saves) + " " + path);
    };
    KeyWatch keys;
    keys.press = [&](QObject* target, QKeyEvent* key) {
        const bool control = key->modifiers() & Qt::ControlModifier;
        if (control && key->key() == Qt::Key_S) {
            save();
            return true;
        }
        if (control && key->key() == Qt::Key_Z) {
            if (inlineText.End(false)) {
                editor.History(false);
            }
            return true;
        }
        // Letters typed into the inline field are text, not tools.
        if (control || target == inlineText.Field()) {
            return false;
        }
        if (key->key() == Qt::Key_T || key->key() == Qt::Key_R) {
            canvas->Gesture().ChooseCreation(std::string(key->key() == Qt::Key_T ? "text" : "rectangle"));
            return true;
        }
        return false;
    };
    app.installEventFilter(&keys);
    int frame = 0;
    PaintWatch watch;
    watch.frame = &frame;
    canvas->installEventFilter(&watch);

    const auto report = [&] {
        ++frame;
        const CanvasView& view = canvas->View();
        const std::string path = out + "/reference-" + std::to_string(frame) + ".png";
        const Bitmap layer = CanvasLayer::Draw(canvas->LayerNow());
        QImage image(layer.Width(), layer.Height(), QImage::Format_RGB32);
        image.fill(scroll->viewport()->palette().color(QPalette::Window));
        {
            QPainter p(&image);
            p.drawImage(0, 0, QImage(layer.Pixels(), layer.Width(), layer.Height(), layer.Stride(),
                                     QImage::Format_ARGB32_Premultiplied));
        }
        image.save(QString::fromStdString(path));
        const Scene* scene = editor.VisibleScene();
        const double k = view.Zoom() * CanvasView::kPxPerPt;
        Say("frame " + std::to_string(frame) + " " + path + " " + Num(view.Zoom()) + " " +
            Num(view.Origin().X - view.Offset().X) + " " + Num(view.Origin().Y - view.Offset().Y) +
            " " + Num(scene->WidthPt() * k) + " " + Num(scene->HeightPt() * k) + " " +
            std::to_string(scroll->viewport()->mapToGlobal(QPoint(0, 0)).x()) + " " +
            std::to_string(scroll->viewport()->mapToGlobal(QPoint(0, 0)).y()));
        if (const auto doc = editor.DocumentBase().Current()) {
            for (const auto& g : CanvasRulers::Guides(view, *doc, {})) {
                Say(std::string("guide ") + (g.Vertical ? "1 " : "0 ") +
                    Num(g.Position - (g.Vertical ? view.Offset().X : view.Offset().Y)));
            }
        }
        canvas->update();
    };
    // After the change and the scroll it asks for, once the input event is done.
    bool posted = false;
    const auto later = [&] {
        if (posted) {
            return;
        }
        posted = true;
        QTimer::singleShot(0, [&] {
            posted = false;
            report();
        });
    };
    canvas->View().ZoomChanged.Subscribe(later);
    watch.moved = later;
    window.installEventFilter(&watch);
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, later);
    QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, later);

    window.show();
    QTimer::singleShot(0, [&] {
        workspace.FitEditorDocument();
        workspace.RefreshCanvasStatus();
        QTimer::singleShot(0, [&] {
            const QPoint at = scroll->viewport()->mapToGlobal(QPoint(0, 0));
            Say("ready " + std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                std::to_string(scroll->viewport()->width()) + " " +
                std::to_string(scroll->viewport()->height()));
            report();
        });
    });
    return app.exec();
}
