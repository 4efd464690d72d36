// A window that drags one file, as a file manager does: pressing in it and moving the
// pointer starts a drag of the file named by the argument (a text/uri-list of one file:
// URL). Prints "ready" once shown and "dropped <action>" when the drag ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class Source final : public QWidget {
  public:
    explicit Source(QString path) : path_(std::move(path)) {
        setWindowTitle("Источник перетаскивания");
        resize(160, 160);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        pressed_ = true;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressed_)
            return;
        pressed_ = false;
        event->accept();
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(path_)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
    }

  private:
    QString path_;
    bool pressed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    Source source(QString::fromLocal8Bit(argv[1]));
    source.move(20, 20);
    source.show();
    QTimer::singleShot(300, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
