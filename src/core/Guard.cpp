#include "core/Guard.h"

void ShowHandlerError(const QString& text)
{
    Boxes().Show(BoxKind::Critical, nullptr, MsgQ(0), text);
}
