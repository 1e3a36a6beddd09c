#pragma once
#include "core/Text.h"

#include <QDialog>

#include <functional>
#include <memory>

class ListFileDialogs;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The create-list dialog: a playlist from a text of paths and a text of captions, paired line
// by line. The editor fills FilesList and NamesList before showing it and reads them after OK.
class TMakeListForm : public QDialog {
    Q_OBJECT

public:
    // Without dialogs the form uses the real file dialogs.
    explicit TMakeListForm(ListFileDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TMakeListForm() override;

    StringList FilesList;
    StringList NamesList;

    QLabel* FileListLabel = nullptr;
    QLabel* NameListLabel = nullptr;
    QPlainTextEdit* FilesMemo = nullptr;
    QPlainTextEdit* NamesMemo = nullptr;
    QPushButton* LoadFilesButton = nullptr;
    QPushButton* LoadNamesButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QPushButton* ClearFilesButton = nullptr;
    QPushButton* ClearNamesButton = nullptr;

    void FormCreate();
    void FormShow();
    void LoadFilesButtonClick();
    void LoadNamesButtonClick();
    void ClearFilesButtonClick();
    void ClearNamesButtonClick();
    void OkButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetMemoLines(QPlainTextEdit* memo, const StringList& lines);
    void LoadMemo(QPlainTextEdit* memo, const std::string& fileName);
    StringList MemoLines(QPlainTextEdit* memo) const;
    StringList& MemoBytes(QPlainTextEdit* memo);
    const StringList& MemoBytes(QPlainTextEdit* memo) const;

    std::unique_ptr<ListFileDialogs> ownDialogs_;
    ListFileDialogs* dialogs_ = nullptr;
    // The bytes behind each line put into a memo, by line position, so that a line that
    // still shows the same text there comes back with its bytes, UTF-8 or not.
    StringList filesBytes_;
    StringList namesBytes_;
};
