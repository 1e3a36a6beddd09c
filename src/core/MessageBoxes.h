#pragma once
#include <QString>

class QWidget;

enum class BoxKind { Warning, Critical };

// Every message box of the program goes through the one service installed: the desktop's
// boxes in the program, a recording script in tests. Each box has one button, OK, except
// the one that asks whether to try a failed step again.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // parent: the window the box belongs to; nullptr for the active window, if any.
    virtual void Show(BoxKind kind, QWidget* parent, const QString& caption,
                      const QString& text) = 0;
    // A critical box with two buttons: true when the user takes retry, false for giveUp.
    // Where no one can be asked, the box is shown as it can be and the step is given up.
    virtual bool AskRetry(QWidget* parent, const QString& caption, const QString& text,
                          const QString& retry, const QString& giveUp);
    // A notice that waits for no one: the window beside it goes on taking input. Where no
    // such box can be shown, it is shown as Show shows it.
    virtual void Tell(BoxKind kind, QWidget* parent, const QString& caption, const QString& text);
};

// The service in use. Without one installed a box is logged instead of shown.
MessageBoxes& Boxes();
// Installs the service (nullptr: none) and returns the one it replaces.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);
