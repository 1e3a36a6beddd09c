// Lengths of the playlist entries and the playlist box's rows that show them.
#include "player/MainForm.h"

#include "core/InitUnit.h"
#include "core/LengthProber.h"
#include "core/Log.h"
#include "core/StreamUrl.h"
#include "core/TimeText.h"
#include "player/FileBoxCombo.h"
#include "player/JumpBox.h"

#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QPalette>
#include <QTimer>

void TVelmorinQuinletMainForm::FillTimeList()
{
    // Each call starts a new round; answers of an older one are dropped.
    const quint64 generation = ++lengthGeneration_;
    TimeList.assign(FileList.size(), std::string());
    // The tags stay with their entries (a new list or a shuffle has taken care of them), so
    // the titles do not fall back to file names while they are read again.
    TagList.resize(FileList.size());
    lengthsPending_ = 0;
    // Made on first use: a start with the lengths and the tag titles off reads no cache and
    // starts no threads.
    if (ProbesEntries() && !FileList.empty() && !lengthProber_)
        CreateLengthProber();
    if (!ProbesEntries() || FileList.empty() || !lengthProber_) {
        if (lengthProber_)
            lengthProber_->cancel();
        SetLengthsBusy(false);
        RepaintFileBox();
        return;
    }
    // The prober reads the files on threads of its own and never touches the device, so
    // a playing or paused entry goes on as it is; rows fill in as their lengths arrive.
    lengthsPending_ = FileList.size();
    // The titles alone need no decoder, and no busy cursor for lengths that are not shown.
    lengthProber_->setFallbackUsed(CalcTime);
    SetLengthsBusy(CalcTime);
    lengthProber_->probe(FileList, generation);
}

void TVelmorinQuinletMainForm::CreateLengthProber()
{
    if (!platform_.makeLengthProber)
        return;
    lengthProber_ = platform_.makeLengthProber();
    connect(lengthProber_.get(), &LengthProber::lengthKnown, this,
            [this](quint64 generation, int index, const ProbeResult& result) {
                LengthKnown(generation, index, result);
            });
    connect(lengthProber_.get(), &LengthProber::finished, this, [this](quint64 generation) {
        if (generation != lengthGeneration_)
            return;
        lengthsPending_ = 0;
        SetLengthsBusy(false);
        // After the cache is saved and the idle workers have gone.
        if (platform_.releaseFreedMemory)
            QTimer::singleShot(LengthProber::kWorkerIdleMs + 1000, this, [this, generation] {
                if (generation == lengthGeneration_ && lengthsPending_ == 0)
                    platform_.releaseFreedMemory();
            });
        qCDebug(lcLengths) << "all lengths known:" << FileList.size() << "entries";
    });
}

void TVelmorinQuinletMainForm::LengthKnown(quint64 generation, int index, const ProbeResult& result)
{
    if (generation != lengthGeneration_ || index < 0 || size_t(index) >= TimeList.size())
        return;
    // A stream's length is not known; its row shows none rather than "no file".
    if (size_t(index) < FileList.size() && IsStreamUrl(FileList[size_t(index)])) {
        if (lengthsPending_ > 0)
            --lengthsPending_;
        return;
    }
    switch (result.kind) {
    case ProbeResult::Kind::Length:
        TimeList[size_t(index)] = "<" + TimeText(result.lengthMs) + ">";
        break;
    case ProbeResult::Kind::Missing:
        TimeList[size_t(index)] = Msg(kMsgNoFile);
        break;
    case ProbeResult::Kind::CannotOpen:
        TimeList[size_t(index)] = Msg(kMsgBadFile);
        break;
    }
    if (size_t(index) < TagList.size() && !(TagList[size_t(index)] == result.tags)) {
        TagList[size_t(index)] = result.tags;
        if (JumpSearchBox)
            JumpSearchBox->EntryChanged(index);
        if (index == FileNumber && ApplicationTitle() != MsgQ(kMsgTitle)) {
            ShowCurrentCaption();
            MediaStateChanged();
        }
    }
    if (lengthsPending_ > 0)
        --lengthsPending_;
    RepaintFileBox();
}

void TVelmorinQuinletMainForm::SetLengthsBusy(bool busy)
{
    if (busy == lengthsBusy_)
        return;
    lengthsBusy_ = busy;
    // The busy arrow, not the hourglass: the window answers while the lengths come in.
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TVelmorinQuinletMainForm::RepaintFileBox()
{
    // update() gathers the rows that arrive together into one paint.
    static_cast<FileBoxCombo*>(FileBox)->Repaint();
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
    painter->drawText(rect, flags, index >= 0 ? DisplayText(ShownCaption(size_t(index))) : QString());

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
