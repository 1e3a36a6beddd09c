// The floor for the comparisons in compare.py: a Qt 6 program that shows one empty window
// and does nothing else.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(300, 120);
    window.show();
    return app.exec();
}
