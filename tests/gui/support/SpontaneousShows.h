#pragma once
#include <QEvent>
#include <QObject>
#include <QWidget>

// Counts the spontaneous show events of a widget: those of the window coming back.
class SpontaneousShows : public QObject {
public:
    explicit SpontaneousShows(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show && event->spontaneous())
            ++count;
        return false;
    }
};
