#pragma once
#include "editor/ListFileDialogs.h"

#include <optional>
#include <string>

// File dialogs that answer at once with a preset name, or cancel when it is unset.
class FakeListFileDialogs : public ListFileDialogs {
public:
    std::optional<std::string> openAnswer;
    std::optional<std::string> saveAnswer;
    std::optional<std::string> filesAnswer;
    std::optional<std::string> namesAnswer;

    std::optional<std::string> OpenList(QWidget*) override { return openAnswer; }
    std::optional<std::string> SaveList(QWidget*) override { return saveAnswer; }
    std::optional<std::string> OpenFilesList(QWidget*) override { return filesAnswer; }
    std::optional<std::string> OpenNamesList(QWidget*) override { return namesAnswer; }
};
