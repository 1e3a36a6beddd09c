#include "core/InitUnit.h"
#include "player/FileBoxCombo.h"
#include "support/MainFormFixture.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QTest>

namespace {

const std::string SettingsSection =
    "[HKEY_CURRENT_USER\\Software\\Velmorin Soft\\Quinlet\\Settings]\n";

class MainFormLengths : public MainFormFixture {
protected:
    void AddServices(Platform& platform) override
    {
        media.OnOpen = [this](const std::string& path) { opened.push_back(path); };
        platform.makeMedia = media.Factory();
    }

    // Starts as the program does, with the lengths setting stored as given, and waits
    // until the lengths are in.
    TVelmorinQuinletMainForm& StartWith(bool calcTime,
                                        const std::vector<std::pair<std::string, std::string>>& entries)
    {
        StoreText(SettingsSection + "\"CalcTime\"=\"" + (calcTime ? "1" : "0") + "\"\n");
        auto& f = Start({PlaylistFile(entries)});
        EXPECT_TRUE(LengthsKnown());
        return f;
    }

    void PlayFor(int64_t ms)
    {
        media.Advance(ms);
        form->TimerTimer();
    }

    std::vector<std::string> opened;  // every open of the device
};

TEST_F(MainFormLengths, MeasuringNeverOpensTheDevice)
{
    const std::string tone = Media("tone.wav", 10000);
    const std::string clip = Media("clip.mpg", 4900);
    auto& f = StartWith(true, {{tone, "Tone"}, {clip, "Clip"}});
    EXPECT_EQ(f.TimeList, (StringList{"<00:10.0>", "<00:04.9>"}));
    // Only the first entry was opened, to prepare it; the device holds it, stopped.
    EXPECT_EQ(opened, std::vector<std::string>{tone});
    EXPECT_EQ(media.OpenPath(), tone);
    f.StepButtonClick();
    f.StepButtonClick();
    EXPECT_EQ(f.SavedPosition, 2000);
    f.BackButtonClick();
    EXPECT_EQ(f.SavedPosition, 1000);
    f.TrackBar->setValue(3000);
    EXPECT_EQ(f.SavedPosition, 3000);
    f.PlayButtonClick();
    EXPECT_EQ(media.OpenPath(), tone);
    EXPECT_EQ(media.position(), 3000);
}

TEST_F(MainFormLengths, StartUpMeasuresEveryEntryUnderTheBusyCursor)
{
    const std::string song = Media("song.wav", 205400);
    const std::string shortOne = Media("short.mid", 99);
    const std::string broken = Media("broken.avi");
    media.FailOpen(broken);
    const std::string missing = dir.File("media/gone.wav");
    StoreText(SettingsSection + "\"CalcTime\"=\"1\"\n");
    auto& f = Start({PlaylistFile({{song, "Song"}, {missing, "Gone"}, {broken, "Broken"},
                                   {shortOne, "Short"}, {missing, "Gone again"}})});
    // The window is there at once; the lengths come in under the busy cursor.
    ASSERT_TRUE(f.LengthsPending());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    ASSERT_TRUE(LengthsKnown());

    EXPECT_TRUE(CalcTime);
    EXPECT_EQ(f.TimeList, (StringList{"<03:25.4>", Msg(12), Msg(11), "<00:00.0>", Msg(12)}));
    EXPECT_NE(Msg(11), "");
    EXPECT_NE(Msg(12), "");
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(f.PlayState, psStopped);
    EXPECT_EQ(opened, std::vector<std::string>{song});
    EXPECT_TRUE(errors.texts.isEmpty());
    f.PlayButtonClick();
    EXPECT_EQ(media.OpenPath(), song);
    EXPECT_EQ(media.state(), FakeMedia::State::Playing);
}

TEST_F(MainFormLengths, WithTheSettingOffNoFileIsMeasuredAndTheTextsAreEmpty)
{
    // The titles from the tags read the files too: both are off.
    StoreText(SettingsSection + "\"CalcTime\"=\"0\"\n\n" + PlaybackStoreText +
              "\"TitlesFromTags\"=\"0\"\n");
    auto& f = Start({PlaylistFile({{Media("a.wav", 1000), "A"}, {Media("b.wav", 2000), "B"}})});
    f.FillTimeList();
    EXPECT_FALSE(f.LengthsPending());
    EXPECT_EQ(f.TimeList, (StringList{"", ""}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormLengths, AnEmptyListGivesNoTexts)
{
    auto& f = StartWith(true, {});
    f.TimeList = {"stale"};
    f.FillTimeList();
    EXPECT_TRUE(f.TimeList.empty());
    EXPECT_FALSE(f.LengthsPending());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFormLengths, MeasuringLeavesThePlayingOrPausedEntryAlone)
{
    for (const bool paused : {false, true}) {
        auto& f = StartWith(false, {{Media("a.wav", 100000), "A"}, {Media("b.wav", 80000), "B"},
                                    {Media("c.wav", 5000), "C"}});
        f.NextButtonClick();
        PlayFor(1500);
        if (paused)
            f.PauseButtonClick();
        const std::vector<std::string> log = media.Log;
        CalcTime = true;
        f.FillTimeList();
        ASSERT_TRUE(LengthsKnown());
        EXPECT_EQ(f.TimeList, (StringList{"<01:40.0>", "<01:20.0>", "<00:05.0>"}));
        EXPECT_EQ(media.Log, log) << "the device was touched";
        EXPECT_EQ(media.position(), 1500) << paused;
        EXPECT_EQ(f.PlayState, paused ? psPaused : psPlaying);
        if (paused)
            f.PauseButtonClick();  // resume
        PlayFor(2000);
        EXPECT_EQ(f.FileNumber, 1) << paused;
        EXPECT_EQ(media.position(), 3500) << paused;
        EXPECT_EQ(f.CurrentTimeLabel->text(), QStringLiteral("00:03.5")) << paused;
        EXPECT_TRUE(errors.texts.isEmpty());
    }
}

TEST_F(MainFormLengths, ANewListDropsTheAnswersOfTheOldOne)
{
    std::vector<std::pair<std::string, std::string>> many;
    for (int i = 0; i < 300; ++i)
        many.push_back({Media("m" + std::to_string(i) + ".wav", 1000 + i), "M"});
    StoreText(SettingsSection + "\"CalcTime\"=\"1\"\n");
    auto& f = Start({PlaylistFile(many, "many.qnl")});
    // Replaced while the first list is being measured: only the new list's lengths land.
    f.ReplacePlaylist({{Media("x.wav", 7000), "X"}}, 0, TVelmorinQuinletMainForm::Prepare::Open, true);
    ASSERT_TRUE(LengthsKnown());
    QTest::qWait(50);  // anything of the old list still on its way would arrive now
    EXPECT_EQ(f.TimeList, (StringList{"<00:07.0>"}));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The rows drawn into an image as the drop-down list draws them.
class FileBoxDrawing : public MainFormLengths {
protected:
    static constexpr int Width = 206;

    QImage Row(int index, bool selected)
    {
        auto* box = static_cast<FileBoxCombo*>(form->FileBox);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, Width, box->Delegate()->RowHeight());
        option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
        QImage image(option.rect.size(), QImage::Format_RGB32);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        box->Delegate()->paint(&painter, option, box->model()->index(index, 0));
        return image;
    }
    // Columns holding any pixel other than the background.
    static std::vector<int> InkColumns(const QImage& image, QColor background)
    {
        std::vector<int> columns;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (image.pixelColor(x, y) != background) {
                    columns.push_back(x);
                    break;
                }
        return columns;
    }
    static QImage Columns(const QImage& image, int from)
    {
        return image.copy(from, 0, image.width() - from, image.height());
    }
};

TEST_F(FileBoxDrawing, TheLengthEndsTwoPixelsBeforeTheRightEdgeOverALongCaption)
{
    const std::string longCaption(80, 'W');
    auto& f = StartWith(true, {{Media("a.wav", 205400), longCaption}, {Media("b.wav", 205400), "A"}});
    ASSERT_EQ(f.TimeList[0], "<03:25.4>");
    const QFontMetrics metrics(f.FileBox->font());
    const int lengthLeft = Width - metrics.horizontalAdvance(QStringLiteral("<03:25.4>")) - 2;
    EXPECT_EQ(static_cast<FileBoxCombo*>(f.FileBox)->Delegate()->RowHeight(),
              std::max(13, metrics.height()));

    // Unselected rows are button-face coloured, not the white of an edit field.
    ASSERT_NE(f.FileBox->palette().color(QPalette::Button), f.FileBox->palette().color(QPalette::Base));
    for (const bool selected : {false, true}) {
        const QColor background =
            f.FileBox->palette().color(selected ? QPalette::Highlight : QPalette::Button);
        const QImage longRow = Row(0, selected);
        const QImage shortRow = Row(1, selected);
        ASSERT_EQ(longRow.height(), std::max(13, metrics.height()));
        for (int y = 0; y < longRow.height(); ++y) {
            EXPECT_EQ(longRow.pixelColor(Width - 1, y), background) << selected;
            EXPECT_EQ(longRow.pixelColor(Width - 2, y), background) << selected;
        }
        const std::vector<int> ink = InkColumns(longRow, background);
        ASSERT_FALSE(ink.empty());
        EXPECT_LE(ink.front(), 2);                 // the caption starts at the left
        EXPECT_LE(ink.back(), Width - 3);          // nothing in the last two columns
        EXPECT_GE(ink.back(), Width - 5);          // the length ends right there
        // Right of the length's left edge only the length shows, on the row's background,
        // exactly as on a row whose caption ends early; left of it the caption runs on.
        EXPECT_EQ(Columns(longRow, lengthLeft), Columns(shortRow, lengthLeft)) << selected;
        EXPECT_NE(longRow.copy(lengthLeft - 20, 0, 20, longRow.height()),
                  shortRow.copy(lengthLeft - 20, 0, 20, shortRow.height()));
    }
}

TEST_F(FileBoxDrawing, TheDroppedDownListIsMadeWhenItFirstOpensAndIsAsWideAsTheBox)
{
    auto& f = StartWith(true, {{Media("a.wav", 205400), std::string(80, 'W')}});
    f.show();
    EXPECT_EQ(f.FileBox->findChild<QAbstractItemView*>(), nullptr) << "the list was made with the box";
    f.FileBox->showPopup();
    EXPECT_EQ(f.FileBox->view()->itemDelegate(), static_cast<FileBoxCombo*>(f.FileBox)->Delegate())
        << "the list does not draw its rows as the box does";
    const QWidget* popup = f.FileBox->view()->window();
    ASSERT_NE(popup, &f);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->width(), f.FileBox->width());
    f.FileBox->hidePopup();
}

TEST_F(FileBoxDrawing, WithTheSettingOffRowsShowOnlyTheirCaptions)
{
    auto& f = StartWith(true, {{Media("a.wav", 205400), "A"}});
    CalcTime = false;  // switched off: the texts stay, but are not drawn
    ASSERT_EQ(f.TimeList[0], "<03:25.4>");
    const QColor background = f.FileBox->palette().color(QPalette::Button);
    const std::vector<int> ink = InkColumns(Row(0, false), background);
    ASSERT_FALSE(ink.empty());
    EXPECT_LE(ink.front(), 2);
    EXPECT_LT(ink.back(), QFontMetrics(f.FileBox->font()).horizontalAdvance(QStringLiteral("A")) + 2);
    // The closed field is drawn by the same routine: the length shows there only with the
    // setting on.
    const QImage closedOff = f.FileBox->grab().toImage();
    CalcTime = true;
    const QImage closedOn = f.FileBox->grab().toImage();
    EXPECT_NE(closedOff, closedOn);
}

}  // namespace
