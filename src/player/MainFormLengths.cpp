// Lengths of the playlist entries and the playlist box's rows that show them.
#include "player/MainForm.h"

#include "core/InitUnit.h"
#include "core/Files.h"
#include "core/TimeText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPalette>

namespace {

// The hourglass for as long as the measuring runs, also when it ends on an error.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

void TVelmorinQuinletMainForm::FillTimeList()
{
    TimeList.clear();
    if (!CalcTime) {
        TimeList.assign(FileList.size(), std::string());
        return;
    }

    // Measuring takes the device over. A playing or paused entry gets it back afterwards,
    // at the same point and in the same mode; the device was holding it only when it had
    // opened, so a closed device is left closed.
    const bool resume = (PlayState == psPlaying || PlayState == psPaused) &&
                        MediaPlayer->IsOpen() && FileNumber >= 0 &&
                        FileNumber < int32_t(FileList.size()) &&
                        MediaPlayer->FileName == FileList[FileNumber];
    const bool wasOpen = MediaPlayer->IsOpen();
    const int32_t position = PlayState == psPlaying && resume ? MediaPlayer->Position()
                                                              : SavedPosition;
    {
        WaitCursor wait;
        TimeList.reserve(FileList.size());
        for (const std::string& path : FileList) {
            if (!FileExists(path)) {
                TimeList.push_back(Msg(12));
                continue;
            }
            try {
                OpenMediaFile(path);
                MediaPlayer->SetTimeFormatMilliseconds();
                TimeList.push_back("<" + TimeText(MediaPlayer->Length()) + ">");
            } catch (const std::exception&) {
                TimeList.push_back(Msg(11));
            }
        }

        if (resume) {
            try {
                OpenMediaFile(FileList[FileNumber]);
                MediaPlayer->SetTimeFormatMilliseconds();
                MediaPlayer->SetPosition(position);
                if (PlayState == psPlaying)
                    MediaPlayer->Play();
                else
                    MediaPlayer->PauseOnly();
            } catch (const std::exception&) {
                // The entry no longer opens: prepare it afresh, which shows why.
                SavedPosition = position;
                PlayCurrent();
            }
        } else if ((PlayState == psPlaying || PlayState == psPaused) && !wasOpen) {
            MediaPlayer->Close();
        }
    }
    FileBox->repaint();
    if (FileBox->view()->isVisible())
        FileBox->view()->viewport()->repaint();
}

void TVelmorinQuinletMainForm::FileBoxDrawItem(QPainter* painter, int index, const QRect& rect,
                                               bool selected)
{
    const QPalette& palette = FileBox->palette();
    // The box is button-face coloured; unselected rows lie on that colour.
    const QColor background = palette.color(selected ? QPalette::Highlight : QPalette::Button);
    const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    constexpr int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;

    painter->save();
    painter->setClipRect(rect);
    painter->setPen(text);
    painter->fillRect(rect, background);
    painter->drawText(rect, flags, FileBox->itemText(index));

    if (CalcTime && index >= 0 && size_t(index) < TimeList.size()) {
        const QString length = DisplayText(TimeList[size_t(index)]);
        const int w = painter->fontMetrics().horizontalAdvance(length);
        // The length ends 2 pixels before the right edge, over a caption that runs on;
        // one wider than the row loses its start to the row's clip.
        QRect lengthRect = rect;
        lengthRect.setLeft(rect.x() + rect.width() - w - 2);
        painter->fillRect(lengthRect, background);
        painter->drawText(lengthRect, flags, length);
    }
    painter->restore();
}
