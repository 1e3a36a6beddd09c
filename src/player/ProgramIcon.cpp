#include "player/ProgramIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Reads a drawn size only when it is asked for: a QIcon built from files opens each file
// (and looks through Qt's image plugins) as it is made, before any window needs a picture.
class ProgramIconEngine final : public QIconEngine {
public:
    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int drawn = Drawn(size);
        QPixmap& picture = pictures_[drawn];
        if (picture.isNull())
            picture.load(QStringLiteral(":/icons/hicolor/%1x%1/apps/quinlet.png").arg(drawn));
        if (picture.isNull() || picture.size() == size)
            return picture;
        return picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int drawn = Drawn(size);
        return drawn <= std::min(size.width(), size.height()) ? QSize(drawn, drawn) : size;
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (const int size : ProgramIconSizes)
            sizes.append(QSize(size, size));
        return sizes;
    }
    QIconEngine* clone() const override { return new ProgramIconEngine(*this); }
    QString key() const override { return QStringLiteral("ProgramIconEngine"); }

private:
    // The smallest drawn size that covers the request, else the largest.
    static int Drawn(const QSize& size)
    {
        const int wanted = std::max(size.width(), size.height());
        for (const int drawn : ProgramIconSizes)
            if (drawn >= wanted)
                return drawn;
        return ProgramIconSizes[std::size(ProgramIconSizes) - 1];
    }

    std::map<int, QPixmap> pictures_;
};

} // namespace

QIcon ProgramIcon()
{
    static const QIcon icon(new ProgramIconEngine);
    return icon;
}
