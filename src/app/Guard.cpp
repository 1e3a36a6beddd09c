/*
 * Shows an error text in a modal critical box, called through a replaceable function object.
 */
#include "app/Guard.h"

#include "app/InitUnit.h"

#include <QApplication>
#include <QMessageBox>

static void ShowErrorBox(const QString& text)
{
    QMessageBox::critical(QApplication::activeWindow(), MsgQ(0), text);
}

std::function<void(const QString&)> ShowHandlerError = ShowErrorBox;
