#include "player/ProgramIcon.h"

QIcon ProgramIcon()
{
    QIcon icon;
    for (const int size : ProgramIconSizes)
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/quinlet.png").arg(size),
                     QSize(size, size));
    return icon;
}
