#include "support/EditorFixture.h"
#include "support/MainFormFixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

double Linear(int v)
{
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Contrast(QColor a, QColor b)
{
    auto l = [](QColor c) {
        return 0.2126 * Linear(c.red()) + 0.7152 * Linear(c.green()) + 0.0722 * Linear(c.blue());
    };
    const double x = l(a), y = l(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// How a picture stands out: the contrast that the strongest fifth of its pixels (those that
// differ from the background at all) reach against the background.
double ImageContrast(const QImage& image, QColor background)
{
    const QImage shot = image.convertToFormat(QImage::Format_RGB32);
    std::vector<double> contrasts;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const double c = Contrast(shot.pixelColor(x, y), background);
            if (c >= 1.1)
                contrasts.push_back(c);
        }
    if (contrasts.empty())
        return 1.0;
    std::sort(contrasts.begin(), contrasts.end(), std::greater<>());
    return contrasts[contrasts.size() / 5];
}

// A button as the screen shows it; a flat button's corner is its background.
double SeenContrast(QWidget& window, QToolButton* button)
{
    const QImage shot = window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size()))
                            .toImage();
    return ImageContrast(shot, shot.pixelColor(0, 0));
}

// The picture a button shows under the mouse, laid over the window's background.
double HoverContrast(QToolButton* button)
{
    const QColor background = button->palette().color(QPalette::Window);
    QImage image(button->iconSize(), QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, button->icon().pixmap(button->iconSize(), QIcon::Active));
    painter.end();
    return ImageContrast(image, background);
}

QPalette DarkPalette()
{
    // As a dark desktop theme gives it: light text on dark grey, disabled text mid grey.
    QPalette p(QColor(0x35, 0x35, 0x35), QColor(0x24, 0x24, 0x24));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(role, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    for (auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        p.setColor(QPalette::Disabled, role, QColor(0x91, 0x91, 0x90));
    return p;
}

struct PaletteCase {
    const char* name;
    std::function<QPalette()> make;
};

const PaletteCase kPalettes[] = {
    {"light", [] { return QApplication::style()->standardPalette(); }},
    {"dark", DarkPalette},
    {"light again", [] { return QApplication::style()->standardPalette(); }},
};

// Each palette in turn is made the program's, as a theme change does, on a window that is
// already shown; every button is measured enabled and disabled.
void ExpectReadable(QWidget& window, const std::vector<QToolButton*>& buttons)
{
    const QPalette saved = QApplication::palette();
    window.show();
    for (const auto& palette : kPalettes) {
        QApplication::setPalette(palette.make());
        QCoreApplication::processEvents();
        for (QToolButton* button : buttons) {
            const bool was = button->isEnabled();
            button->setEnabled(true);
            const double enabled = SeenContrast(window, button);
            button->setEnabled(false);
            const double disabled = SeenContrast(window, button);
            button->setEnabled(was);
            const std::string what = std::string(palette.name) + " " +
                                     button->accessibleName().toStdString();
            EXPECT_GE(enabled, 4.5) << what;
            EXPECT_LE(disabled, enabled * 0.6) << what << " enabled " << enabled;
            EXPECT_GE(disabled, 1.3) << what << " (disabled pictures stay visible)";
            EXPECT_GE(HoverContrast(button), 4.5) << what << " under the mouse";
        }
    }
    QApplication::setPalette(saved);
}

class MainButtonPicturesTest : public MainFormFixture {};
class EditorButtonPicturesTest : public EditorFixture {};

} // namespace

TEST_F(MainButtonPicturesTest, ReadableUnderLightAndDarkPalettes)
{
    auto& f = Start();
    ExpectReadable(f, {f.PlayButton, f.PauseButton, f.StopButton, f.PrevButton, f.NextButton,
                       f.BackButton, f.StepButton, f.ResortButton, f.EditListButton,
                       f.MoreButton});
}

TEST_F(EditorButtonPicturesTest, ReadableUnderLightAndDarkPalettes)
{
    ExpectReadable(form, {form.LoadListButton, form.SaveListButton, form.MakeListButton,
                          form.AddButton, form.AddAllButton, form.DelButton, form.DelAllButton,
                          form.MoveUpButton, form.MoveDownButton, form.EditNameButton});
}
