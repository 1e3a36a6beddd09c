#pragma once
#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class QListWidget;
class QWidget;

// A drag of rows between the list boxes of one window. It runs on the window's ordinary mouse
// events instead of a nested drag loop: Begin watches the application's events until the left
// button is released (a drop on the list box under the pointer, if it accepts the source) or
// Esc is pressed or the window hides (a cancel). End follows every drag, dropped or cancelled.
// Points handed to the callbacks are in the target's viewport (client) coordinates.
class ListDrag : public QObject {
    Q_OBJECT

public:
    // RowAt's answer for a point outside the viewport.
    static constexpr int Outside = -1;
    // The row at a point in the box's viewport coordinates; the row count when the point lies
    // below the last row or the list is empty.
    static int RowAt(const QListWidget* box, QPoint point);

    // Asked on every move and at the drop; target is nullptr over anything but a list box.
    std::function<bool(QListWidget* target, QListWidget* source, QPoint point)> Over;
    std::function<void(QListWidget* target, QListWidget* source, QPoint point)> Drop;
    std::function<void(QListWidget* source)> End;

    ListDrag(QWidget* window, std::vector<QListWidget*> targets);
    ~ListDrag() override;

    // Starts a drag of source with the pointer at globalPos; ignored while one runs.
    void Begin(QListWidget* source, QPoint globalPos);
    void Cancel();
    bool Dragging() const { return source_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListWidget* TargetAt(QPoint globalPos) const;
    bool Ask(QPoint globalPos);
    void Finish(QPoint globalPos, bool drop);

    QWidget* window_ = nullptr;
    std::vector<QListWidget*> targets_;
    QListWidget* source_ = nullptr;
};
