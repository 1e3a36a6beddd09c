/*
 * Puts up message boxes in two ways: blocking ones live on the stack and run their own event loop
 * until answered, while a notice lives on the heap and the caller goes on at once.
 */
#include "platform/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

void QtMessageBoxes::Show(BoxKind kind, QWidget* parent, const QString& caption,
                          const QString& text)
{
    const QMessageBox::Icon icon =
        kind == BoxKind::Critical ? QMessageBox::Critical : QMessageBox::Warning;
    // With no parent given the active window stands in; that may be null too, and the box then
    // belongs to no window.
    QMessageBox box(icon, caption, text, QMessageBox::Ok,
                    parent ? parent : QApplication::activeWindow());
    box.exec();
}

void QtMessageBoxes::Tell(BoxKind kind, QWidget* parent, const QString& caption,
                          const QString& text)
{
    const QMessageBox::Icon icon =
        kind == BoxKind::Critical ? QMessageBox::Critical : QMessageBox::Warning;
    auto* box = new QMessageBox(icon, caption, text, QMessageBox::Ok,
                                parent ? parent : QApplication::activeWindow());
    // Nothing keeps the pointer after this call, so closing the box is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool QtMessageBoxes::AskRetry(QWidget* parent, const QString& caption, const QString& text,
                              const QString& retry, const QString& giveUp)
{
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton,
                    parent ? parent : QApplication::activeWindow());
    QPushButton* again = box.addButton(retry, QMessageBox::AcceptRole);
    box.addButton(giveUp, QMessageBox::DestructiveRole);
    // Giving up loses something: Enter and Escape both try again.
    box.setDefaultButton(again);
    box.setEscapeButton(again);
    box.exec();
    // No clicked button, as when the box is closed from code, counts as a retry: only a click on
    // giveUp returns false.
    return box.clickedButton() == again || !box.clickedButton();
}
