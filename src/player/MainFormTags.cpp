// The entries' tags: the captions they give, and the playback menu of the settings on them.
#include "player/MainForm.h"

#include "core/InitUnit.h"
#include "core/PlaylistModel.h"
#include "core/StreamUrl.h"
#include "core/TagCaption.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>

// Gives playlist entries the caption they are shown under and keeps the title, tray tip, list and
// playback menu in step with it. While TitlesFromTags is set, ShownCaption passes on an entry's
// tags with its own caption, taken from lists that share one index. StreamTagsArrived and
// TitlesFromTagsClick change what that method returns and then have it shown again. The click
// handlers store their setting first and then call ShowPlaybackSettings, which copies the settings
// onto the check marks.
std::string TVelmorinQuinletMainForm::ShownCaption(size_t i) const
{
    // Either branch yields a temporary string here, and binding it to a const reference keeps it
    // alive until the method returns.
    const std::string& caption = i < CaptionList.size() ? CaptionList[i] : std::string();
    if (!TitlesFromTags || i >= TagList.size() || i >= FileList.size())
        return caption;
    return ::ShownCaption(caption, FileList[i], TagTitle(TagList[i].get()), true);
}

void TVelmorinQuinletMainForm::ShowCurrentCaption()
{
    if (FileNumber < 0 || size_t(FileNumber) >= FileList.size())
        return;
    const std::string caption = ShownCaption(size_t(FileNumber));
    SetApplicationTitle(DisplayText(caption + " - ") + MsgQ(kMsgTitle));
    SetTrayTip(MsgQ(kMsgTitle) + DisplayText(" - " + caption));
}

void TVelmorinQuinletMainForm::StreamTagsArrived(const MediaTags& tags)
{
    if (FileNumber < 0 || size_t(FileNumber) >= FileList.size() || !IsStreamUrl(FileList[size_t(FileNumber)]))
        return;
    // TagList may be shorter than FileList, so it is grown before the index is used.
    if (TagList.size() < FileList.size())
        TagList.resize(FileList.size());
    TagList[size_t(FileNumber)] = tags;
    // A title equal to the bare program title shows no entry's caption, and is left that way.
    if (ApplicationTitle() != MsgQ(kMsgTitle))
        ShowCurrentCaption();
    RepaintFileBox();
    MediaStateChanged();
}

void TVelmorinQuinletMainForm::CreatePlaybackMenu()
{
    PlaybackMenu = PopupMenu->addMenu(MsgQ(kMsgPlaybackMenu));
    PlaybackMenu->setToolTipsVisible(true);
    TitlesFromTagsItem = PlaybackMenu->addAction(MsgQ(kMsgTitlesFromTags));
    TitlesFromTagsItem->setCheckable(true);
    TitlesFromTagsItem->setToolTip(MsgQ(kMsgTitlesFromTagsTip));
    connect(TitlesFromTagsItem, &QAction::triggered, this, [this](bool on) { TitlesFromTagsClick(on); });

    QMenu* gain = PlaybackMenu->addMenu(MsgQ(kMsgReplayGain));
    gain->menuAction()->setToolTip(MsgQ(kMsgReplayGainTip));
    auto* group = new QActionGroup(gain);
    const std::pair<ReplayGainMode, size_t> modes[] = {{ReplayGainMode::Track, kMsgReplayGainTrack},
                                                       {ReplayGainMode::Album, kMsgReplayGainAlbum},
                                                       {ReplayGainMode::Off, kMsgReplayGainOff}};
    for (size_t k = 0; k < std::size(modes); ++k) {
        QAction* action = gain->addAction(MsgQ(modes[k].second));
        action->setCheckable(true);
        group->addAction(action);
        ReplayGainItems[k] = action;
        // The mode is captured by value, since the array is gone by the time the item is clicked.
        connect(action, &QAction::triggered, this, [this, mode = modes[k].first] { ReplayGainClick(mode); });
    }
    ShowPlaybackSettings();
    CreateModesMenu();
}

void TVelmorinQuinletMainForm::ShowPlaybackSettings()
{
    if (!TitlesFromTagsItem)
        return;
    // setChecked does not emit triggered, so the click handlers are not entered again from here.
    TitlesFromTagsItem->setChecked(TitlesFromTags);
    // The order must match the one CreatePlaybackMenu filled ReplayGainItems in.
    const ReplayGainMode modes[] = {ReplayGainMode::Track, ReplayGainMode::Album, ReplayGainMode::Off};
    for (size_t k = 0; k < std::size(modes); ++k)
        ReplayGainItems[k]->setChecked(ReplayGain == modes[k]);
}

void TVelmorinQuinletMainForm::TitlesFromTagsClick(bool on)
{
    TitlesFromTags = on;
    ShowPlaybackSettings();
    // Without the lengths nothing read the tags yet.
    if (on && !CalcTime)
        FillTimeList();
    playlistModel_->Reset();
    // The box may lose its current entry when the model is reset, so it is set again, to -1 for an
    // empty list.
    FileBox->setCurrentIndex(FileList.empty() ? -1 : FileNumber);
    if (ApplicationTitle() != MsgQ(kMsgTitle))
        ShowCurrentCaption();
    RepaintFileBox();
    MediaStateChanged();
}

void TVelmorinQuinletMainForm::ReplayGainClick(ReplayGainMode mode)
{
    ReplayGain = mode;
    ShowPlaybackSettings();
}
