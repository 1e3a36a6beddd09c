// The playlist model: building it from lines, the shuffle and the editor's hand-over.
#include "player/MainForm.h"

#include "editor/EditListForm.h"
#include "core/PlaylistFile.h"

#include <QComboBox>
#include <QDialog>

void TVelmorinQuinletMainForm::BuildPlaylist(const StringList& lines, LineSource source)
{
    FileList.clear();
    CaptionList.clear();
    FileList.reserve(lines.size());
    CaptionList.reserve(lines.size());
    for (const std::string& line : lines) {
        size_t start = 0;
        if (source == LineSource::Store) {
            const size_t equals = line.find('=');
            if (equals != std::string::npos)
                start = equals + 1;
        }
        PlaylistEntry entry = SplitEntry(start ? line.substr(start) : line);
        FileList.push_back(std::move(entry.path));
        CaptionList.push_back(std::move(entry.caption));
    }
    ShowFileBoxItems();
}

void TVelmorinQuinletMainForm::ShowFileBoxItems()
{
    QStringList items;
    items.reserve(qsizetype(CaptionList.size()));
    for (const std::string& caption : CaptionList)
        items.append(DisplayText(caption));
    FileBox->clear();
    FileBox->addItems(items);
}

void TVelmorinQuinletMainForm::ShufflePlaylist()
{
    const size_t count = FileList.size();
    if (count == 0)
        return;
    TimeList.resize(count);
    StringList files(count), captions(count), times(count);
    std::vector<bool> taken(count, false);
    std::uniform_int_distribution<size_t> draw(0, count - 1);
    for (size_t k = 0; k < count; ++k) {
        size_t p = draw(random_);
        while (taken[p])
            p = draw(random_);
        taken[p] = true;
        files[p] = std::move(FileList[k]);
        captions[p] = std::move(CaptionList[k]);
        times[p] = std::move(TimeList[k]);
    }
    FileList = std::move(files);
    CaptionList = std::move(captions);
    TimeList = std::move(times);
    ShowFileBoxItems();
    FileNumber = 0;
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
        return;
    EditListForm->PlayFiles = FileList;
    EditListForm->PlayCaptions = CaptionList;
    if (EditListForm->exec() != QDialog::Accepted)
        return;
    StopPlayback();
    FileList = EditListForm->PlayFiles;
    CaptionList = EditListForm->PlayCaptions;
    FillTimeList();
    ShowFileBoxItems();
    FileNumber = 0;
    SavedPosition = 0;
    PlayCurrent();
}
