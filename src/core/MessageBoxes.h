#pragma once
#include <QString>

class QWidget;

enum class BoxKind { Warning, Critical };

// Every message box of the program goes through the one service installed: the desktop's
// boxes in the program, a recording script in tests. Each box has one button, OK.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;
    // parent: the window the box belongs to; nullptr for the active window, if any.
    virtual void Show(BoxKind kind, QWidget* parent, const QString& caption,
                      const QString& text) = 0;
};

// The service in use. Without one installed a box is logged instead of shown.
MessageBoxes& Boxes();
// Installs the service (nullptr: none) and returns the one it replaces.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes);
