// The playlist model: building it from lines, the shuffle and the editor's hand-over.
#include "player/MainForm.h"

#include "editor/EditListForm.h"
#include "core/PlaylistFile.h"
#include "core/PlaylistModel.h"
#include "core/TagCaption.h"

#include <memory>
#include <unordered_map>

#include <QComboBox>
#include <QDialog>

// Keeps the playlist as four lists, FileList, CaptionList, TimeList and TagList, in which one
// index means one entry. Replacing the list stops playback, refills paths and captions, refreshes
// the box and then either prepares the chosen entry or plays it. Shuffling moves all four lists by
// the same permutation, and the editor works on copies that come back through the replacement only
// when accepted.
void TVelmorinQuinletMainForm::ReplacePlaylist(std::vector<PlaylistEntry> entries, int32_t first,
                                               Prepare prepare, bool measure, int32_t startPoint)
{
    StopPlayback();
    FileList.clear();
    CaptionList.clear();
    TimeList.clear();
    TagList.clear();
    FileList.reserve(entries.size());
    CaptionList.reserve(entries.size());
    for (PlaylistEntry& entry : entries) {
        FileList.push_back(std::move(entry.path));
        CaptionList.push_back(std::move(entry.caption));
    }
    ShowFileBoxItems();
    if (measure)
        FillTimeList();
    FileNumber = first;
    SavedPosition = 0;
    // PrepareEnded applies the start point only while FileNumber still equals this entry, so a
    // late answer cannot put it on another one.
    resumeEntry_ = first;
    resumePoint_ = prepare == Prepare::Open ? startPoint : 0;
    if (prepare == Prepare::Open) {
        PrepareCurrent();
        return;
    }
    // PlayCurrent keeps a stored start point and merely prepares the entry while the state is
    // psStarting; any other state makes it play.
    PlayState = psStopped;
    PlayCurrent();
}

void TVelmorinQuinletMainForm::ShowFileBoxItems()
{
    playlistModel_->Reset();
    FileBox->setCurrentIndex(CaptionList.empty() ? -1 : 0);
}

void TVelmorinQuinletMainForm::ShufflePlaylist()
{
    const size_t count = FileList.size();
    if (count == 0)
        return;
    // Times and tags may be fewer than the files, as after a replacement without measuring;
    // padding them makes every index below valid.
    TimeList.resize(count);
    TagList.resize(count);
    StringList files(count), captions(count), times(count);
    std::vector<EntryTags> tags(count);
    std::vector<bool> taken(count, false);
    std::uniform_int_distribution<size_t> draw(0, count - 1);
    for (size_t k = 0; k < count; ++k) {
        size_t p = draw(random_);
        // Redraws until a free slot turns up, so each entry gets its own. With slots 0 and 2 of
        // three taken, only a draw of 1 ends the loop.
        while (taken[p])
            p = draw(random_);
        taken[p] = true;
        files[p] = std::move(FileList[k]);
        captions[p] = std::move(CaptionList[k]);
        times[p] = std::move(TimeList[k]);
        tags[p] = std::move(TagList[k]);
    }
    FileList = std::move(files);
    CaptionList = std::move(captions);
    TimeList = std::move(times);
    TagList = std::move(tags);
    ShowFileBoxItems();
    FileNumber = 0;
    // Answers still on their way belong to the old order: measure again.
    if (LengthsPending())
        FillTimeList();
}

void TVelmorinQuinletMainForm::ResortButtonClick()
{
    StopPlayback();
    ShufflePlaylist();
    SavedPosition = 0;
    PlayCurrent();
}

void TVelmorinQuinletMainForm::EditListButtonClick()
{
    if (!EditListForm)
        EnsureOtherWindows();
    if (!EditListForm)
        return;
    EditListForm->PlayFiles = FileList;
    EditListForm->PlayCaptions = CaptionList;
    // The rows show the titles the main window's list shows; what the editor keeps is its own.
    auto titles = std::make_shared<std::unordered_map<std::string, std::string>>();
    if (TitlesFromTags)
        for (size_t i = 0; i < std::min(FileList.size(), TagList.size()); ++i)
            if (std::string title = TagTitle(TagList[i].get()); !title.empty())
                titles->emplace(FileList[i], std::move(title));
    EditListForm->TagTitleOf = [titles](const std::string& path) {
        const auto it = titles->find(path);
        return it == titles->end() ? std::string() : it->second;
    };
    if (EditListForm->exec() != QDialog::Accepted)
        return;
    const StringList& files = EditListForm->PlayFiles;
    const StringList& captions = EditListForm->PlayCaptions;
    std::vector<PlaylistEntry> entries(files.size());
    // A caption the editor did not supply becomes an empty string.
    for (size_t i = 0; i < files.size(); ++i)
        entries[i] = {files[i], i < captions.size() ? captions[i] : std::string()};
    ReplacePlaylist(std::move(entries), 0, Prepare::Play, true);
}
