/*
 * Shortens a path by dropping its leading folders, then the drive and last the folder part,
 * measuring the text after each cut; the file name itself is not cut.
 */
#include "dirtree/MinimizeName.h"

#include <QFontMetrics>

namespace {

const QString kEllipsis = QStringLiteral("...");

// Replaces the first folder of dir with "..."; dir ends with "/".
QString CutFirstFolder(QString dir)
{
    if (dir == QLatin1String("/"))
        return QString();
    const bool rooted = dir.startsWith(QLatin1Char('/'));
    if (rooted)
        dir.remove(0, 1);
    // Removes the mark of an earlier cut first, so that a real folder goes next: "/.../b/c/"
    // becomes "/.../c/". A lone ".../" ends up empty.
    if (dir.startsWith(kEllipsis + QLatin1Char('/')))
        dir.remove(0, kEllipsis.size() + 1);
    const qsizetype slash = dir.indexOf(QLatin1Char('/'));
    dir = slash < 0 ? QString() : kEllipsis + QLatin1Char('/') + dir.mid(slash + 1);
    if (rooted)
        dir.prepend(QLatin1Char('/'));
    return dir;
}

} // namespace

QString MinimizeName(const QString& path, const QFontMetrics& fm, int maxWidth)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString dir = path.left(slash + 1);
    const QString name = path.mid(slash + 1);
    QString drive;
    if (dir.size() >= 2 && dir[1] == QLatin1Char(':')) {
        drive = dir.left(2);
        dir.remove(0, 2);
    }
    const QString collapsedDir = QLatin1Char('/') + kEllipsis + QLatin1Char('/');
    QString result = path;
    // Every pass takes something from dir or drive, so the loop ends; a name wider than maxWidth
    // is returned whole.
    while ((!dir.isEmpty() || !drive.isEmpty()) && fm.horizontalAdvance(result) > maxWidth) {
        if (dir == collapsedDir) {
            drive.clear();
            dir = kEllipsis + QLatin1Char('/');
        } else if (dir.isEmpty()) {
            drive.clear();
        } else {
            dir = CutFirstFolder(dir);
        }
        result = drive + dir + name;
    }
    return result;
}
