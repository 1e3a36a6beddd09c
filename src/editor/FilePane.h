#pragma once
#include "core/Text.h"

#include <QString>

#include <string>
#include <vector>

// Pieces of the editor's file browser pane that need no window. The pane's handlers are
// members of TEditListForm (DirectoryListBoxChange, FilterComboBoxChange, CollectFiles) and
// live in FilePane.cpp.

// One item of a file-type filter.
struct FilterItem {
    std::string description;
    std::string mask;
};

// "Description|mask|Description|mask..." as items; a description without a mask gets an
// empty one.
std::vector<FilterItem> ParseFilter(const std::string& filter);

// One found file: the caption its row shows and its full path.
struct FoundPair {
    std::string caption;
    std::string path;
};

// Sorts by caption, case-insensitively in the user's locale, and gives the captions ready
// for display in the same order. Equal captions keep the order they were found in.
QStringList SortByCaption(std::vector<FoundPair>& pairs);
