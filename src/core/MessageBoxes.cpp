/*
 * Sends each box to the installed service, or to a fallback that writes it to the log, so Boxes()
 * has an object to return even before one is installed.
 */
#include "core/MessageBoxes.h"

#include "core/Log.h"

namespace {

class LoggedBoxes final : public MessageBoxes {
public:
    void Show(BoxKind, QWidget*, const QString& caption, const QString& text) override
    {
        qCWarning(lcUi) << "message box not shown:" << caption << text;
    }
};

LoggedBoxes logged;
MessageBoxes* installed = nullptr;

}  // namespace

bool MessageBoxes::AskRetry(QWidget* parent, const QString& caption, const QString& text,
                           const QString&, const QString&)
{
    Show(BoxKind::Critical, parent, caption, text);
    return false;
}

void MessageBoxes::Tell(BoxKind kind, QWidget* parent, const QString& caption,
                        const QString& text)
{
    Show(kind, parent, caption, text);
}

MessageBoxes& Boxes() { return installed ? *installed : logged; }

// Nothing here deletes a service: the caller keeps ownership and can put the returned one back
// later.
MessageBoxes* SetMessageBoxes(MessageBoxes* boxes)
{
    MessageBoxes* old = installed;
    installed = boxes;
    return old;
}
