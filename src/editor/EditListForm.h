#pragma once
#include "core/Text.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Drives;
class ListDrag;
class ListFileDialogs;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QMouseEvent;
class QPushButton;
class QToolButton;
class TEditNameForm;
class TMakeListForm;
class TQNDirectoryTree;
struct FoundPair;

// The playlist editor: the directory tree and the file list on the left, the playlist on the
// right. It works on copies: the main window fills PlayFiles and PlayCaptions, runs exec() and
// takes both lists back only when it returns Accepted.
class TEditListForm : public QDialog {
    Q_OBJECT

public:
    // Without dialogs the form uses the real file dialogs.
    TEditListForm(Drives& drives, TEditNameForm* editNameForm, TMakeListForm* makeListForm,
                  ListFileDialogs* dialogs, QWidget* parent = nullptr);
    ~TEditListForm() override;
    // The caption editor and the create-list dialog are created after the editor.
    void SetDialogs(TEditNameForm* editNameForm, TMakeListForm* makeListForm)
    {
        editNameForm_ = editNameForm;
        makeListForm_ = makeListForm;
    }

    // The playlist: parallel lists of equal length, one entry per PlayListBox row.
    StringList PlayFiles;
    StringList PlayCaptions;
    // The title a file's tags give it, as the main window knows it; the rows show it in
    // place of a caption made from the file name, and PlayCaptions keep the captions.
    std::function<std::string(const std::string& path)> TagTitleOf;
    // The full path of each FileListBox row, in row order.
    StringList FoundPaths;
    // The bytes each FileListBox row shows, in row order.
    StringList FileRows;
    // The mask of each FilterComboBox item.
    StringList FilterMasks;

    QLabel* DirLabel = nullptr;
    TQNDirectoryTree* DirectoryListBox = nullptr;
    QComboBox* FilterComboBox = nullptr;
    QListWidget* FileListBox = nullptr;
    QLabel* FoundFiles = nullptr;
    QToolButton* LoadListButton = nullptr;
    QToolButton* SaveListButton = nullptr;
    QToolButton* MakeListButton = nullptr;
    QToolButton* AddButton = nullptr;
    QToolButton* AddAllButton = nullptr;
    QToolButton* DelButton = nullptr;
    QToolButton* DelAllButton = nullptr;
    // Tidying the list: entries whose files are gone, and repeated paths.
    QToolButton* RemoveMissingButton = nullptr;
    QToolButton* RemoveDuplicatesButton = nullptr;
    QLabel* ListLabel = nullptr;
    QListWidget* PlayListBox = nullptr;
    QLabel* PlayListLabel = nullptr;
    QToolButton* MoveUpButton = nullptr;
    QToolButton* MoveDownButton = nullptr;
    QToolButton* EditNameButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    void FormCreate();
    void FormShow();

    // Commands.
    void AddButtonClick();
    void AddAllButtonClick();
    void DelButtonClick();
    void DelAllButtonClick();
    void MoveUpButtonClick();
    void MoveDownButtonClick();
    void EditNameButtonClick();
    void LoadListButtonClick();
    void SaveListButtonClick();
    void MakeListButtonClick();
    // Tidying (EditListTidy.cpp): streams stay, since only playing them tells whether they
    // are there; of equal paths the first stays.
    void RemoveMissingButtonClick();
    void RemoveDuplicatesButtonClick();

    // Selection changes and keys; a key handler returns whether it consumed the key.
    void FileListBoxClick();
    void PlayListBoxClick();
    bool FileListBoxKeyDown(QKeyEvent* event);
    bool PlayListBoxKeyDown(QKeyEvent* event);

    // Button enabling.
    void EnableAddButtons(bool v);
    void EnableListButtons(bool v);
    void RefreshPlayList();

    // The file browser pane (FilePane.cpp).
    void DirectoryListBoxChange();
    void FilterComboBoxChange();
    void CollectFiles(const std::string& folder, const std::string& part,
                      std::vector<FoundPair>& pairs);
    void SetFilter(const std::string& filter);
    std::string FilterMask();

    // Dragging rows into, within and out of the playlist. A press on a selected row arms a
    // drag instead of reaching the list box; a move far enough from it starts the drag.
    bool DragPending = false;
    int DragStartX = 0;
    int DragStartY = 0;
    // The line over PlayListBox that shows where a drag would put its rows.
    QFrame* DropLine = nullptr;

    // A mouse event of box's viewport before the list box sees it; returns whether it is
    // kept from the list box.
    bool ListBoxWndProc(QListWidget* box, QMouseEvent* event);
    void PlayListBoxMouseMove(QListWidget* sender, int X, int Y);
    void PlayListBoxEndDrag(QListWidget* sender);
    bool ListBoxDragOver(QListWidget* sender, QObject* source);
    void PlayListBoxDragDrop(QObject* source, int X, int Y);
    void FileListBoxDragDrop(QObject* source);

    // The bytes PlayListBox row i shows.
    std::string PlayRowText(int row) const;
    StringList PlayRowTexts() const;

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A flat button with the picture of the given name (EditListAccess.cpp).
    QToolButton* AddSpeedButton(QRect place, const char* picture);
    void SetButtonPictures();
    void SetAccessibleNames();
    std::vector<std::pair<QToolButton*, QString>> speedPictures_;
    void AppendPlayRow(const std::string& text);
    void ShowTagTitles();
    void InsertPlayRow(int row, const std::string& text);
    void DeleteSelectedPlayRows();
    // Keeps the entries whose path keep accepts, asked in list order, and ends as Delete does.
    void KeepPlayEntries(const std::function<bool(const std::string& path)>& keep);
    void CreateTidyButtons();
    // The closing steps of every command that adds or removes playlist rows.
    void StorePlayRows();
    void ShowDropLine(QListWidget* source, QPoint point);
    // A drag from another program over the playlist: files, folders and lists dropped there
    // are inserted at the drop row. True for every drag event, which the list box never sees.
    bool ForeignDragEvent(QEvent* event);
    void ExchangePlayRows(int a, int b);
    void SetPlayCount();
    bool PlayListEmpty() const { return PlayFiles.empty(); }

    TEditNameForm* editNameForm_ = nullptr;
    TMakeListForm* makeListForm_ = nullptr;
    std::unique_ptr<ListFileDialogs> ownDialogs_;
    ListFileDialogs* dialogs_ = nullptr;
    ListDrag* drag_ = nullptr;
    // The left button of a press kept from the list box is still down.
    bool pressKept_ = false;
    Qt::MouseButtons moveButtons_ = Qt::NoButton;  // of the move being handled
};
