#pragma once
#include <QString>

class QFontMetrics;

// Shortens a "/"-separated path until it fits in maxWidth pixels: the leading folders give
// way to "..." one at a time (/a/b/c/x, /.../b/c/x, /.../c/x, /.../x), then the drive
// (.../x), and last the folder part as a whole (x). A leading "c:" counts as the drive.
QString MinimizeName(const QString& path, const QFontMetrics& fm, int maxWidth);
