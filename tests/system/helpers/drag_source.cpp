// A window of another program that drags files out: a press on it starts a drag of the file
// URLs given as arguments; the drag ends wherever the pointer releases it. "--at X Y" first
// places the window (120 by 120) with its top left corner there. It prints
// "ready" once it is shown and "dropped <action>" when the drag ends, and quits a few seconds later.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls))
    {
        setWindowTitle(QStringLiteral("drag source"));
        resize(120, 120);
    }

protected:
    void showEvent(QShowEvent*) override
    {
        QTimer::singleShot(200, this, [] {
            std::printf("ready\n");
            std::fflush(stdout);
        });
    }

    void mousePressEvent(QMouseEvent*) override
    {
        auto* data = new QMimeData;
        data->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::printf("dropped %d\n", int(action));
        std::fflush(stdout);
        // The drop's data is fetched from this process after exec returns: stay a while.
        QTimer::singleShot(5000, qApp, &QApplication::quit);
    }

private:
    QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPoint at(0, 0);
    int first = 1;
    if (argc > 3 && QByteArray(argv[1]) == "--at") {
        at = QPoint(QByteArray(argv[2]).toInt(), QByteArray(argv[3]).toInt());
        first = 4;
    }
    QList<QUrl> urls;
    for (int i = first; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    DragSource source(urls);
    source.move(at);
    source.show();
    return app.exec();
}
