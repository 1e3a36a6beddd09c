#pragma once
#include "core/JumpSearch.h"

#include <QFrame>

#include <functional>
#include <string>

class QAbstractItemModel;
class QLineEdit;
class QListView;
class QTimer;
class JumpMatches;

// What an entry is found by: what it shows, its caption where that differs, and the name of
// its file, apart by line breaks, which a typed part never holds.
QString JumpEntryText(const std::string& shown, const std::string& caption, const std::string& path);

// A small search box over the playlist box: what is typed finds the entries whose captions,
// titles or file names hold it, as it is typed. Enter chooses the entry under the caret (the
// first found while none is), Escape closes the box.
class JumpBox : public QFrame {
    Q_OBJECT

public:
    // playlist: the rows as the playlist box shows them; textOf: what entry i is found by.
    JumpBox(QAbstractItemModel* playlist, JumpSearch::TextOf textOf, QWidget* parent);
    ~JumpBox() override;

    // Opens the box empty, its top left corner at the global point at.
    void Open(QPoint at, int width);
    // The text of entry i has changed.
    void EntryChanged(int i);
    // Runs with the chosen entry, once the box has closed.
    std::function<void(int entry)> Chosen;

    // True while entries remain to be looked at for what is typed.
    bool Searching() const;
    // The entries the list shows, in list order.
    const std::vector<int>& Matches() const { return search_.Matches(); }

    QLineEdit* SearchEdit = nullptr;
    QListView* MatchList = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void TextChanged();
    // One slice of the search, and the rows it found.
    void SearchSlice();
    void Choose();
    void ListChanged();

    QAbstractItemModel* playlist_;
    JumpSearch search_;
    JumpMatches* matches_ = nullptr;
    QTimer* slices_ = nullptr;   // the next slice of the search
    QTimer* refresh_ = nullptr;  // the search again, after entries' texts changed
};
