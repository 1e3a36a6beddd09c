#pragma once
// Button pictures drawn for the palette they are shown under, so that a dark theme keeps them
// readable and a disabled button dimmer than an enabled one.
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QString>

// The contrast ratio of two colours by their relative luminance: 1 (equal) to 21 (black and
// white). Pictures and text aim at 4.5 against what lies behind them.
double ContrastRatio(QColor a, QColor b);

// The contrast that a fifth of the picture's drawn pixels (those that differ from the
// background) reach, the picture laid over the background: an outline or a body that stands
// out counts, a faint shadow does not.
double PictureContrast(const QImage& picture, QColor background);

// The picture ":/icons/<name>.png" (with its @2x and _hot siblings) for buttons on the
// palette's background role. A picture without colour of its own is drawn in the palette's
// button text colour; a coloured one keeps its colours, lightened or darkened as far as a
// contrast of 4.5 needs. The disabled state is the same picture grey and faint. A picture
// shown smaller is scaled first, so the contrast is that of the lines as they are seen.
QIcon PaletteIcon(const QString& name, const QPalette& palette, QSize shown = QSize(),
                  QPalette::ColorRole background = QPalette::Window);
