/*
 * Builds button icons whose pictures are recoloured to stand out from a palette's background.
 * PaletteIcon sends the plain picture, and the hot one if there is one, through AddPictures, which
 * scales first, then tints a colourless picture in a text colour or mixes a coloured one towards
 * black or white. ReadableShare finds how far to mix by measuring trial mixes with
 * PictureContrast. The one thing kept between calls is the lookup table in Channel.
 */
#include "widgets/PaletteIcon.h"

#include <QFile>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

constexpr double kReadable = 4.5;
// A coloured picture aims a little higher: drawing it over the background rounds and blends.
constexpr double kAim = 5.0;
// A disabled picture keeps this share of its opacity: seen, and clearly behind an enabled one.
constexpr double kDisabledOpacity = 0.4;

// The linear light of an sRGB channel value, looked up: every picture's pixels pass here at
// start-up, several times for a coloured one.
double Channel(int value)
{
    static const auto table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            const double c = v / 255.0;
            // The curve has a straight part near black: value 10 (0.039) still falls on it, value
            // 11 (0.043) takes the power; 0 gives 0 and 255 gives 1.
            t[size_t(v)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table[size_t(std::clamp(value, 0, 255))];
}

double Luminance(QColor c)
{
    return 0.2126 * Channel(c.red()) + 0.7152 * Channel(c.green()) + 0.0722 * Channel(c.blue());
}

// Unpremultiplied 32-bit pixels: a half-transparent pixel keeps its full colour values, and the
// scan lines can be read as QRgb.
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

// One pixel is enough to make a picture coloured. Its channels must lie at least 32 apart, so
// (100, 110, 131) still counts as grey and (100, 110, 132) does not; pixels with an alpha below 64
// are passed over.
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
    // The ratios of black and of white against one background multiply to 21, so the better of
    // them is at least about 4.58 and meets kReadable.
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
    // A share of 0 keeps the channel and 1 replaces it; 100 moved halfway towards 255 is 177.5,
    // rounded to 178.
    auto mix = [&](int from, int to) { return int(std::lround(from + (to - from) * share)); };
    return MapPixels(picture, [&](QRgb p) {
        return qRgba(mix(qRed(p), towards.red()), mix(qGreen(p), towards.green()),
                     mix(qBlue(p), towards.blue()), qAlpha(p));
    });
}

// How far a coloured picture moves towards white on a dark background (black on a light one)
// to be readable: the least share, so its shading and hues stay as far as they can.
double ReadableShare(const QImage& picture, QColor background, QColor towards)
{
    if (PictureContrast(picture, background) >= kAim)
        return 0.0;
    double low = 0.0;
    double high = 1.0;
    // Bisection, taking contrast to grow with the share. Five halvings leave a gap of 1/32: if 0.3
    // were just enough, the trials 0.5, 0.25, 0.375, 0.3125 and 0.28125 would end with high at
    // 0.3125.
    for (int step = 0; step < 5; ++step) {
        const double share = (low + high) / 2;
        (PictureContrast(Mixed(picture, towards, share), background) >= kAim ? high : low) =
            share;
    }
    // The upper end is the last share seen to reach kAim, or 1.0 if no trial did, as can happen on
    // a middling background.
    return high;
}

QImage Disabled(const QImage& picture)
{
    return MapPixels(picture, [](QRgb p) {
        const int grey = qGray(p);
        // An opaque pixel goes from alpha 255 to 102.
        return qRgba(grey, grey, grey, int(std::lround(qAlpha(p) * kDisabledOpacity)));
    });
}

void AddPictures(QIcon& icon, const QString& file, QIcon::Mode mode, const QPalette& palette,
                 QColor background, QSize shown)
{
    const QString base = QStringLiteral(":/icons/%1").arg(file);
    std::vector<QImage> pictures;
    for (int ratio : {1, 2}) {
        QImage picture(ratio == 1 ? base + QStringLiteral(".png")
                                  : base + QStringLiteral("@2x.png"));
        if (picture.isNull())
            continue;
        // An invalid size, the default, keeps the picture as drawn. Otherwise the @2x picture gets
        // twice the pixels: shown at 16x16 it is scaled to 32x32, and its pixel ratio of 2 makes
        // it count as 16x16 again.
        if (shown.isValid() && picture.size() != shown * ratio)
            picture = Argb(picture).scaled(shown * ratio, Qt::IgnoreAspectRatio,
                                           Qt::SmoothTransformation);
        picture.setDevicePixelRatio(ratio);
        pictures.push_back(picture);
    }
    if (pictures.empty())
        return;
    // The first size decides; the larger one is the same drawing and follows it.
    const bool coloured = HasOwnColour(pictures.front());
    const QColor towards = Extreme(background);
    const double share = coloured ? ReadableShare(pictures.front(), background, towards) : 0.0;
    const QColor text = TextColour(palette, background);
    for (const QImage& picture : pictures) {
        QImage normal = !coloured   ? Tinted(picture, text)
                        : share > 0 ? Mixed(picture, towards, share)
                                    : picture;
        normal.setDevicePixelRatio(picture.devicePixelRatio());
        icon.addPixmap(QPixmap::fromImage(normal), mode);
        // The disabled picture is made from the recoloured normal one. The pass for the hot
        // picture skips this, so it adds no second disabled picture.
        if (mode == QIcon::Normal) {
            QImage disabled = Disabled(normal);
            disabled.setDevicePixelRatio(picture.devicePixelRatio());
            icon.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled);
        }
    }
}

} // namespace

double ContrastRatio(QColor a, QColor b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // Dividing the lighter by the darker makes the order of the arguments irrelevant; white and
    // black give 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double PictureContrast(const QImage& picture, QColor background)
{
    const QImage image = Argb(picture);
    const int back[3] = {background.red(), background.green(), background.blue()};
    const double behind = Luminance(background) + 0.05;
    std::vector<double> contrasts;
    contrasts.reserve(size_t(image.width()) * size_t(image.height()));
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            const int alpha = qAlpha(p);
            if (alpha == 0)
                continue;
            // The pixel as the screen shows it, laid over the background.
            auto over = [&](int fore, int i) {
                // Integer blending: a channel of 200 at alpha 128 over 0 gives (25600 + 127) / 255
                // = 100.
                return back[i] + ((fore - back[i]) * alpha + 127) / 255;
            };
            const double seen = 0.2126 * Channel(over(qRed(p), 0)) +
                                0.7152 * Channel(over(qGreen(p), 1)) +
                                0.0722 * Channel(over(qBlue(p), 2)) + 0.05;
            const double contrast = seen > behind ? seen / behind : behind / seen;
            // Pixels that all but match the background are left out, so that they do not pull the
            // result down.
            if (contrast >= 1.1)
                contrasts.push_back(contrast);
        }
    }
    // A picture that is fully transparent or blends into the background has no contrast to
    // measure.
    if (contrasts.empty())
        return 1.0;
    // Counted from the highest contrast: of 10 values this is index 2, the third highest, and with
    // fewer than five it is the highest. The partial sort puts just this element in its place,
    // which is all that is needed.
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
    // Without a hot picture no Active pixmap is added, and QIcon falls back on the Normal one.
    if (QFile::exists(QStringLiteral(":/icons/%1_hot.png").arg(name)))
        AddPictures(icon, name + QStringLiteral("_hot"), QIcon::Active, palette, behind, shown);
    return icon;
}
