#include "editor/ListDrag.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>

int ListDrag::RowAt(const QListWidget* box, QPoint point)
{
    if (!box->viewport()->rect().contains(point))
        return Outside;
    const QModelIndex index = box->indexAt(point);
    return index.isValid() ? index.row() : box->count();
}

ListDrag::ListDrag(QWidget* window, std::vector<QListWidget*> targets)
    : QObject(window), window_(window), targets_(std::move(targets))
{
}

ListDrag::~ListDrag()
{
    if (source_) {
        qApp->removeEventFilter(this);
        QGuiApplication::restoreOverrideCursor();
    }
}

void ListDrag::Begin(QListWidget* source, QPoint globalPos)
{
    if (source_)
        return;
    source_ = source;
    QGuiApplication::setOverrideCursor(Qt::DragMoveCursor);
    qApp->installEventFilter(this);
    Ask(globalPos);
}

void ListDrag::Cancel()
{
    if (source_)
        Finish(QPoint(), false);
}

QListWidget* ListDrag::TargetAt(QPoint globalPos) const
{
    for (QListWidget* target : targets_)
        if (target->isVisible() && target->rect().contains(target->mapFromGlobal(globalPos)))
            return target;
    return nullptr;
}

bool ListDrag::Ask(QPoint globalPos)
{
    QListWidget* target = TargetAt(globalPos);
    const QPoint point = target ? target->viewport()->mapFromGlobal(globalPos) : QPoint();
    const bool accepted = Over && Over(target, source_, point);
    QGuiApplication::changeOverrideCursor(accepted ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    return accepted;
}

void ListDrag::Finish(QPoint globalPos, bool drop)
{
    QListWidget* source = source_;
    QListWidget* target = drop ? TargetAt(globalPos) : nullptr;
    const bool accepted = target && Ask(globalPos);
    source_ = nullptr;
    qApp->removeEventFilter(this);
    QGuiApplication::restoreOverrideCursor();
    if (accepted && Drop)
        Drop(target, source, target->viewport()->mapFromGlobal(globalPos));
    if (End)
        End(source);
}

bool ListDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (!source_)
        return false;
    if (watched == window_ && event->type() == QEvent::Hide) {
        Cancel();
        return false;
    }
    // Each input event reaches the window's QWindow first and then the widget under the
    // pointer (or the one that holds the button); only the widget's copy counts, and the
    // QWindow's copy must pass for Qt to keep track of the pressed widget.
    if (!watched->isWidgetType())
        return false;
    const bool ours = static_cast<QWidget*>(watched)->window() == window_;
    switch (event->type()) {
    case QEvent::MouseMove:
        Ask(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return ours;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // A drag that began with no button held ends with the release of the next click.
        return ours;
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            Finish(mouse->globalPosition().toPoint(), true);
        return ours;
    }
    case QEvent::KeyPress:
        // Keys wait for the drag to end, so that no command changes the rows under it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
            Cancel();
        return ours;
    default:
        return false;
    }
}
