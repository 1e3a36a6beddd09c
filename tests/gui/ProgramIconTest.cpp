/*
 * Compares the main window's icon, pixel by pixel, with the PNG drawings of the source tree, for
 * each size in ProgramIconSizes.
 */
#include "player/ProgramIcon.h"
#include "support/MainFormFixture.h"

#include <QImage>
#include <QPixmap>

namespace {

class ProgramIconTest : public MainFormFixture {};

}  // namespace

// Each size comes from its own drawing, not from scaling one image.
TEST_F(ProgramIconTest, TheMainWindowCarriesEveryDrawnSize)
{
    auto& f = Start();
    const QIcon icon = f.windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int size : ProgramIconSizes) {
        EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
        const QImage drawn(QStringLiteral(QUINLET_SOURCE_DIR "/resources/icons/hicolor/%1x%1/apps/quinlet.png")
                               .arg(size));
        ASSERT_FALSE(drawn.isNull()) << size;
        // Both sides are brought to one format first, because QImage treats images of different
        // formats as unequal even when they look the same.
        const QImage shown =
            icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(shown.size(), QSize(size, size));
        EXPECT_TRUE(shown == drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied))
            << size;
    }
}
