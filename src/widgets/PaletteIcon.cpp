#include "widgets/PaletteIcon.h"

#include <QFile>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kReadable = 4.5;
// A coloured picture aims a little higher: drawing it over the background rounds and blends.
constexpr double kAim = 5.0;
// A disabled picture keeps this share of its opacity: seen, and clearly behind an enabled one.
constexpr double kDisabledOpacity = 0.4;

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QColor c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

QImage Argb(const QImage& picture) { return picture.convertToFormat(QImage::Format_ARGB32); }

// Applies f to each pixel's colour; the alpha stays.
template <typename F> QImage MapPixels(const QImage& picture, F f)
{
    QImage image = Argb(picture);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = f(line[x]);
    }
    return image;
}

bool HasOwnColour(const QImage& picture)
{
    const QImage image = Argb(picture);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            if (qAlpha(p) < 64)
                continue;
            const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
            const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
            if (high - low >= 32)
                return true;
        }
    }
    return false;
}

QColor Extreme(QColor background)
{
    return ContrastRatio(Qt::white, background) >= ContrastRatio(Qt::black, background)
               ? QColor(Qt::white)
               : QColor(Qt::black);
}

// The palette's own text colour where it reads on the background, else black or white.
QColor TextColour(const QPalette& palette, QColor background)
{
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText}) {
        const QColor c = palette.color(QPalette::Active, role);
        if (ContrastRatio(c, background) >= kReadable)
            return c;
    }
    return Extreme(background);
}

QImage Tinted(const QImage& picture, QColor colour)
{
    return MapPixels(picture, [&](QRgb p) {
        return qRgba(colour.red(), colour.green(), colour.blue(), qAlpha(p));
    });
}

QImage Mixed(const QImage& picture, QColor towards, double share)
{
    auto mix = [&](int from, int to) { return int(std::lround(from + (to - from) * share)); };
    return MapPixels(picture, [&](QRgb p) {
        return qRgba(mix(qRed(p), towards.red()), mix(qGreen(p), towards.green()),
                     mix(qBlue(p), towards.blue()), qAlpha(p));
    });
}

// A coloured picture moved towards white on a dark background (black on a light one) by the
// least step that makes it readable, so its shading and hues stay as far as they can.
QImage Readable(const QImage& picture, QColor background)
{
    if (PictureContrast(picture, background) >= kAim)
        return picture;
    const QColor towards = Extreme(background);
    for (int step = 1; step < 10; ++step) {
        QImage mixed = Mixed(picture, towards, step / 10.0);
        if (PictureContrast(mixed, background) >= kAim)
            return mixed;
    }
    return Tinted(picture, towards);
}

QImage ForPalette(const QImage& picture, const QPalette& palette, QColor background)
{
    return HasOwnColour(picture) ? Readable(picture, background)
                                 : Tinted(picture, TextColour(palette, background));
}

QImage Disabled(const QImage& picture)
{
    return MapPixels(picture, [](QRgb p) {
        const int grey = qGray(p);
        return qRgba(grey, grey, grey, int(std::lround(qAlpha(p) * kDisabledOpacity)));
    });
}

void AddPictures(QIcon& icon, const QString& file, QIcon::Mode mode, const QPalette& palette,
                 QColor background, QSize shown)
{
    const QString base = QStringLiteral(":/icons/%1").arg(file);
    for (int ratio : {1, 2}) {
        const QString path = ratio == 1 ? base + QStringLiteral(".png")
                                        : base + QStringLiteral("@2x.png");
        QImage picture(path);
        if (picture.isNull())
            continue;
        if (shown.isValid() && picture.size() != shown * ratio)
            picture = Argb(picture).scaled(shown * ratio, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
        QImage normal = ForPalette(picture, palette, background);
        QImage disabled = Disabled(normal);
        normal.setDevicePixelRatio(ratio);
        disabled.setDevicePixelRatio(ratio);
        icon.addPixmap(QPixmap::fromImage(normal), mode);
        if (mode == QIcon::Normal)
            icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
    }
}

} // namespace

double ContrastRatio(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double PictureContrast(const QImage& picture, QColor background)
{
    const QImage image = Argb(picture);
    std::vector<double> contrasts;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const double a = qAlpha(p) / 255.0;
            auto over = [&](int fore, int back) { return int(std::lround(back + (fore - back) * a)); };
            const QColor seen(over(qRed(p), background.red()), over(qGreen(p), background.green()),
                              over(qBlue(p), background.blue()));
            const double contrast = ContrastRatio(seen, background);
            if (contrast >= 1.1)
                contrasts.push_back(contrast);
        }
    }
    if (contrasts.empty())
        return 1.0;
    const auto fifth = contrasts.begin() + std::ptrdiff_t(contrasts.size() / 5);
    std::nth_element(contrasts.begin(), fifth, contrasts.end(), std::greater<>());
    return *fifth;
}

QIcon PaletteIcon(const QString& name, const QPalette& palette, QSize shown,
                  QPalette::ColorRole background)
{
    const QColor behind = palette.color(QPalette::Active, background);
    QIcon icon;
    AddPictures(icon, name, QIcon::Normal, palette, behind, shown);
    if (QFile::exists(QStringLiteral(":/icons/%1_hot.png").arg(name)))
        AddPictures(icon, name + QStringLiteral("_hot"), QIcon::Active, palette, behind, shown);
    return icon;
}
