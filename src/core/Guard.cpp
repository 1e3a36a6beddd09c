/*
 * Shows the errors Guard catches; the caption text is empty until a catalogue loads.
 */
#include "core/Guard.h"

void ShowHandlerError(const QString& text)
{
    Boxes().Show(BoxKind::Critical, nullptr, MsgQ(kMsgTitle), text);
}
