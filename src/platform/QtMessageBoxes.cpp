#include "platform/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>

void QtMessageBoxes::Show(BoxKind kind, QWidget* parent, const QString& caption,
                          const QString& text)
{
    const QMessageBox::Icon icon =
        kind == BoxKind::Critical ? QMessageBox::Critical : QMessageBox::Warning;
    QMessageBox box(icon, caption, text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}
