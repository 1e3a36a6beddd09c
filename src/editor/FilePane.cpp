/*
 * Fills the editor's file list from the selection in the directory tree: a folder is searched with
 * the masks of the chosen filter, a playlist file is listed by its entries. SetFilter splits a
 * filter string into combo box items and FilterMasks, which share their indexes.
 * DirectoryListBoxChange takes the current mask from FilterMask, gathers matches through
 * CollectFiles and orders them with SortByCaption. FileRows, FoundPaths and the rows of
 * FileListBox run in parallel and must be changed together.
 */
#include "editor/FilePane.h"

#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"
#include "editor/EditListForm.h"
#include "core/PlaylistFile.h"
#include "core/FindFiles.h"

#include <QCollator>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>

#include <algorithm>
#include <numeric>

std::vector<FilterItem> ParseFilter(const std::string& filter)
{
    StringList fields;
    size_t start = 0;
    for (size_t bar; (bar = filter.find('|', start)) != std::string::npos; start = bar + 1)
        fields.push_back(filter.substr(start, bar - start));
    fields.push_back(filter.substr(start));

    std::vector<FilterItem> items;
    // An empty filter still gave one empty field above, which would become a blank item.
    if (filter.empty())
        return items;
    // "A|*.a|B" gives {A, *.a} and {B, empty}: an odd last field has no partner to read.
    for (size_t i = 0; i < fields.size(); i += 2)
        items.push_back({fields[i], i + 1 < fields.size() ? fields[i + 1] : std::string()});
    return items;
}

QStringList SortByCaption(std::vector<FoundPair>& pairs)
{
    QStringList shown;
    shown.reserve(qsizetype(pairs.size()));
    for (const FoundPair& pair : pairs)
        shown << DisplayText(pair.caption);

    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Indexes are sorted first, so that pairs and captions can then be put in the same order.
    // Captions b, A, a give 1, 2, 0: A stays before a because the sort is stable.
    std::vector<size_t> order(pairs.size());
    std::iota(order.begin(), order.end(), size_t(0));
    if (collator.locale().language() == QLocale::C) {
        // Qt's sort keys for the C locale compare bytes and forget the case setting.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return collator.compare(shown[qsizetype(a)], shown[qsizetype(b)]) < 0;
        });
    } else {
        // A key is computed once per caption, which spares the sort a full collation at each
        // comparison.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(pairs.size());
        for (const QString& caption : shown)
            keys.push_back(collator.sortKey(caption));
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return keys[a].compare(keys[b]) < 0; });
    }

    std::vector<FoundPair> sorted;
    sorted.reserve(pairs.size());
    QStringList sortedShown;
    sortedShown.reserve(shown.size());
    for (size_t i : order) {
        sorted.push_back(std::move(pairs[i]));
        sortedShown << shown[qsizetype(i)];
    }
    pairs = std::move(sorted);
    return sortedShown;
}

void TEditListForm::SetFilter(const std::string& filter)
{
    // Refilling the box sends no change signals, and the file list is not renewed here.
    const QSignalBlocker block(FilterComboBox);
    FilterComboBox->clear();
    FilterMasks.clear();
    for (const FilterItem& item : ParseFilter(filter)) {
        FilterComboBox->addItem(DisplayText(item.description));
        FilterMasks.push_back(item.mask);
    }
    FilterComboBox->setCurrentIndex(FilterMasks.empty() ? -1 : 0);
}

std::string TEditListForm::FilterMask()
{
    if (FilterMasks.empty())
        return "*.*";
    // With no item selected the last one is taken and shown, so the index used below is valid.
    if (FilterComboBox->currentIndex() < 0) {
        const QSignalBlocker block(FilterComboBox);
        FilterComboBox->setCurrentIndex(int(FilterMasks.size()) - 1);
    }
    return FilterMasks[size_t(FilterComboBox->currentIndex())];
}

void TEditListForm::FilterComboBoxChange()
{
    DirectoryListBoxChange();
}

void TEditListForm::DirectoryListBoxChange()
{
    const QSignalBlocker block(FileListBox);
    FileListBox->clear();
    FoundPaths.clear();
    FileRows.clear();

    std::string path = DirectoryListBox->SelectedPath();
    // A drive is its mount point with a trailing "/"; folders and files have none.
    const bool driveRoot = !path.empty() && path.back() == '/';
    // Unless it is a drive root, a path without attributes is neither folder nor playlist: the
    // list stays empty and the add buttons are disabled.
    const std::optional<int> attributes =
        path.empty() ? std::nullopt : FileAttributes(path);
    const bool folder = driveRoot || (attributes && (*attributes & faDirectory));
    const bool playlist = !folder && attributes.has_value();

    if (folder) {
        if (path.back() != '/')
            path += '/';
        const std::string mask = FilterMask();
        std::vector<FoundPair> pairs;
        size_t start = 0;
        for (;;) {
            // "*.a;*.b" makes two searches into the same pairs, which are sorted together
            // afterwards.
            const size_t semicolon = mask.find(';', start);
            CollectFiles(path, mask.substr(start, semicolon - start), pairs);
            if (semicolon == std::string::npos)
                break;
            start = semicolon + 1;
        }
        // The display texts must be made before the loop below moves the captions out of pairs.
        const QStringList shown = SortByCaption(pairs);
        FoundPaths.reserve(pairs.size());
        FileRows.reserve(pairs.size());
        for (FoundPair& pair : pairs) {
            FileRows.push_back(std::move(pair.caption));
            FoundPaths.push_back(std::move(pair.path));
        }
        FileListBox->addItems(shown);
    } else if (playlist) {
        // A file that cannot be read previews as an empty list.
        QStringList shown;
        for (PlaylistEntry& entry : ReadPlaylistOrNone(path)) {
            shown << DisplayText(entry.caption);
            FileRows.push_back(std::move(entry.caption));
            FoundPaths.push_back(std::move(entry.path));
        }
        FileListBox->addItems(shown);
    }

    const size_t rows = FileRows.size();
    FoundFiles->setText(DisplayText(Msg(kMsgFound) + std::to_string(rows) + Msg(kMsgFiles)));
    EnableAddButtons(rows > 0);
}

void TEditListForm::CollectFiles(const std::string& folder, const std::string& part,
                                 std::vector<FoundPair>& pairs)
{
    if (part.empty())
        return;
    // Tested for one part of the mask: song.ogg is captioned "song.ogg" under "*.*" but "song"
    // under "*.ogg". The path keeps the extension either way.
    const bool allNames = part == "*.*";
    for (const FoundFile& file :
         FindFiles(folder, part, faReadOnly | faHidden | faSysFile | faArchive)) {
        if (file.name == "." || file.name == "..")
            continue;
        pairs.push_back({allNames ? file.name : WithoutLastExtension(file.name), folder + file.name});
    }
}
