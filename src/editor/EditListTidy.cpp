// Tidying the playlist: entries whose files are gone, and repeated paths. Each command is one
// change of the editor's copies, which Cancel discards with the rest.
#include "editor/EditListForm.h"

#include "core/Files.h"
#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/StreamUrl.h"

#include <QKeySequence>
#include <QListWidget>
#include <QSignalBlocker>
#include <QToolButton>

#include <tuple>
#include <unordered_set>

void TEditListForm::CreateTidyButtons()
{
    const std::tuple<QToolButton*, size_t, QKeyCombination, void (TEditListForm::*)()> buttons[] = {
        {RemoveMissingButton, kMsgRemoveMissing, Qt::CTRL | Qt::Key_M,
         &TEditListForm::RemoveMissingButtonClick},
        {RemoveDuplicatesButton, kMsgRemoveDuplicates, Qt::CTRL | Qt::Key_D,
         &TEditListForm::RemoveDuplicatesButtonClick}};
    for (const auto& [button, text, key, handler] : buttons) {
        // The shortcut belongs to the window: the list boxes keep the keys of their own.
        button->setShortcut(QKeySequence(key));
        button->setToolTip(MsgQ(text) + QStringLiteral(" (")
                           + button->shortcut().toString(QKeySequence::NativeText)
                           + QStringLiteral(")"));
        connect(button, &QToolButton::clicked, this, Guarded(this, handler));
    }
}

void TEditListForm::RemoveMissingButtonClick()
{
    KeepPlayEntries([](const std::string& path) { return IsStreamUrl(path) || FileExists(path); });
}

void TEditListForm::RemoveDuplicatesButtonClick()
{
    std::unordered_set<std::string> seen;
    KeepPlayEntries([&seen](const std::string& path) { return seen.insert(path).second; });
}

void TEditListForm::KeepPlayEntries(const std::function<bool(const std::string& path)>& keep)
{
    const StringList rows = PlayRowTexts();
    StringList files;
    StringList kept;
    for (size_t i = 0; i < PlayFiles.size() && i < rows.size(); ++i) {
        if (keep(PlayFiles[i])) {
            files.push_back(PlayFiles[i]);
            kept.push_back(rows[i]);
        }
    }
    // Rebuilt rather than taken out row by row, which costs a long list a while per row.
    {
        const QSignalBlocker block(PlayListBox);
        PlayListBox->clear();
        for (const std::string& row : kept)
            AppendPlayRow(row);
    }
    PlayFiles = std::move(files);
    StorePlayRows();
    // No row is selected now: the buttons of the selection follow.
    PlayListBoxClick();
}
