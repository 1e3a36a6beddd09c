/*
 * Builds the playlist editor window and runs its commands, keeping the rows of PlayListBox in step
 * with PlayFiles and PlayCaptions. Commands that add or remove rows change the box and PlayFiles
 * together, then call StorePlayRows, which reads the captions back from the bytes stored in the
 * rows. RefreshPlayList goes the other way and rebuilds the rows from the two lists. Mouse events
 * pass through eventFilter to ListBoxWndProc, which arms a drag; ListDrag then reports back
 * through the callbacks set in FormCreate, ending in the two drop handlers.
 */
#include "editor/EditListForm.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"
#include "editor/EditNameForm.h"
#include "editor/FilePane.h"
#include "editor/ListDrag.h"
#include "editor/ListFileDialogs.h"
#include "editor/MakeListForm.h"
#include "core/PlaylistFile.h"
#include "core/TagCaption.h"

#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

namespace {

// Row texts are kept as bytes beside their display form, so that "replace the captions with
// the row texts" gives back exactly the bytes that were put in.
constexpr int RowBytesRole = Qt::UserRole;

// The item has no owner yet; the list box it is added to takes it over.
QListWidgetItem* MakeRow(const std::string& text)
{
    auto* item = new QListWidgetItem(DisplayText(text));
    // The length is passed along, so a zero byte inside the text does not cut it short, and the
    // array holds its own copy.
    item->setData(RowBytesRole, QByteArray(text.data(), qsizetype(text.size())));
    return item;
}

QListWidget* MakeListBox(QWidget* parent, int left)
{
    auto* box = new QListWidget(parent);
    box->setGeometry(left, 16, 153, 233);
    box->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows cannot be edited in place, since a typed text would change the display form and leave
    // the stored bytes behind.
    box->setEditTriggers(QAbstractItemView::NoEditTriggers);
    box->setUniformItemSizes(true);
    // Qt gives click focus before any event filter sees the press; the editor gives the focus
    // itself for the presses it passes on, so that a press that arms a drag leaves it alone.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

QLabel* MakeLabel(QWidget* parent, QRect place)
{
    auto* label = new QLabel(parent);
    label->setGeometry(place);
    return label;
}

}  // namespace

TEditListForm::TEditListForm(Drives& drives, TEditNameForm* editNameForm,
                             TMakeListForm* makeListForm, ListFileDialogs* dialogs,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      editNameForm_(editNameForm),
      makeListForm_(makeListForm),
      dialogs_(dialogs)
{
    // Dialogs passed in stay the caller's property. The default ones are held by ownDialogs_, and
    // dialogs_ is the pointer the commands use in both cases.
    if (!dialogs_) {
        ownDialogs_ = std::make_unique<QtListFileDialogs>();
        dialogs_ = ownDialogs_.get();
    }
    setFixedSize(500, 304);

    DirLabel = MakeLabel(this, {4, 0, 305, 16});
    DirectoryListBox = new TQNDirectoryTree(drives, this);
    DirectoryListBox->setGeometry(4, 16, 145, 253);
    DirectoryListBox->setIndentation(19);
    DirectoryListBox->SetDirLabel(DirLabel);
    FilterComboBox = new QComboBox(this);
    // The height is capped at 304 - 274 = 30, so a style with tall combo boxes cannot push this
    // one past the bottom of the fixed window.
    FilterComboBox->setGeometry(4, 274, 145,
                                std::min(FilterComboBox->sizeHint().height(), 304 - 274));

    FileListBox = MakeListBox(this, 156);
    FoundFiles = MakeLabel(this, {156, 256, 153, 16});
    LoadListButton = AddSpeedButton({156, 272, 45, 25}, "open");
    SaveListButton = AddSpeedButton({210, 272, 45, 25}, "save");
    MakeListButton = AddSpeedButton({264, 272, 45, 25}, "makelist");

    AddButton = AddSpeedButton({312, 56, 25, 25}, "add");
    AddAllButton = AddSpeedButton({312, 88, 25, 25}, "addall");
    DelButton = AddSpeedButton({312, 160, 25, 25}, "delete");
    DelAllButton = AddSpeedButton({312, 192, 25, 25}, "clear");
    RemoveMissingButton = AddSpeedButton({312, 224, 25, 25}, "removemissing");
    RemoveDuplicatesButton = AddSpeedButton({312, 256, 25, 25}, "removeduplicates");

    ListLabel = new QLabel(this);
    ListLabel->move(340, 0);
    PlayListBox = MakeListBox(this, 340);
    PlayListLabel = MakeLabel(this, {340, 256, 81, 16});
    MoveUpButton = AddSpeedButton({428, 252, 17, 17}, "moveup");
    MoveDownButton = AddSpeedButton({452, 252, 17, 17}, "movedown");
    EditNameButton = AddSpeedButton({476, 252, 17, 17}, "editname");

    OkButton = new QPushButton(this);
    OkButton->setGeometry(340, 272, 73, 25);
    OkButton->setDefault(true);
    // With autoDefault off here and on Cancel, moving the focus to Cancel does not make it the
    // default button, so OK stays the default.
    OkButton->setAutoDefault(false);
    CancelButton = new QPushButton(this);
    CancelButton->setGeometry(420, 272, 73, 25);
    CancelButton->setAutoDefault(false);

    setTabOrder(DirectoryListBox, FileListBox);
    setTabOrder(FileListBox, PlayListBox);
    setTabOrder(PlayListBox, FilterComboBox);
    // Open, Save and Create playlist have no key of their own: Tab reaches them.
    for (QToolButton* button : {LoadListButton, SaveListButton, MakeListButton})
        button->setFocusPolicy(Qt::TabFocus);
    setTabOrder(FilterComboBox, LoadListButton);
    setTabOrder(LoadListButton, SaveListButton);
    setTabOrder(SaveListButton, MakeListButton);
    setTabOrder(MakeListButton, OkButton);
    setTabOrder(OkButton, CancelButton);

    connect(AddButton, &QToolButton::clicked, this, Guarded(this, &TEditListForm::AddButtonClick));
    connect(AddAllButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::AddAllButtonClick));
    connect(DelButton, &QToolButton::clicked, this, Guarded(this, &TEditListForm::DelButtonClick));
    connect(DelAllButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::DelAllButtonClick));
    connect(MoveUpButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::MoveUpButtonClick));
    connect(MoveDownButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::MoveDownButtonClick));
    connect(EditNameButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::EditNameButtonClick));
    connect(LoadListButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::LoadListButtonClick));
    connect(SaveListButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::SaveListButtonClick));
    connect(MakeListButton, &QToolButton::clicked, this,
            Guarded(this, &TEditListForm::MakeListButtonClick));
    CreateTidyButtons();
    // Commands that put a QSignalBlocker on PlayListBox silence these selection signals too, so
    // they have to bring the button states up to date themselves.
    connect(FileListBox, &QListWidget::itemSelectionChanged, this,
            Guarded(this, &TEditListForm::FileListBoxClick));
    connect(PlayListBox, &QListWidget::itemSelectionChanged, this,
            Guarded(this, &TEditListForm::PlayListBoxClick));
    connect(DirectoryListBox, &TQNDirectoryTree::Change, this,
            Guarded(this, &TEditListForm::DirectoryListBoxChange));
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    FormCreate();

    // Connected after the filter is set, so that setting it does not scan twice.
    connect(FilterComboBox, &QComboBox::currentIndexChanged, this,
            Guarded(this, &TEditListForm::FilterComboBoxChange));
}

TEditListForm::~TEditListForm()
{
    // Ends a running drag before the window hides on its way out, which would cancel it
    // through handlers of a form that is half gone.
    delete drag_;
}

// Runs once, from the constructor, after the widgets exist: sets texts, filter and first contents,
// then hooks up the event filters and the drag callbacks.
void TEditListForm::FormCreate()
{
    setWindowTitle(UITextQ(59));
    LoadListButton->setToolTip(UITextQ(60));
    SaveListButton->setToolTip(UITextQ(61));
    AddButton->setToolTip(UITextQ(62));
    AddAllButton->setToolTip(UITextQ(63));
    DelButton->setToolTip(UITextQ(64));
    DelAllButton->setToolTip(UITextQ(65));
    MoveUpButton->setToolTip(UITextQ(66));
    MoveDownButton->setToolTip(UITextQ(67));
    EditNameButton->setToolTip(UITextQ(68));
    ListLabel->setText(UITextQ(69));
    // The constructor gave this label a position but no size, so it is sized to the text it has
    // just received.
    ListLabel->adjustSize();
    MakeListButton->setToolTip(UITextQ(70));
    SetAccessibleNames();
    SetFilter(UIText(71));
    OkButton->setText(UITextQ(29));
    CancelButton->setText(UITextQ(30));

    SetPlayCount();
    DirectoryListBoxChange();
    EnableListButtons(false);

    // Keys of both list boxes, then presses on their rows (the viewports get the mouse). An
    // armed drag starts on a move with no button held too, so the viewports track the mouse.
    for (QListWidget* box : {FileListBox, PlayListBox}) {
        // The same filter object serves the boxes and their viewports; eventFilter tells them
        // apart by the watched pointer.
        box->installEventFilter(this);
        box->viewport()->installEventFilter(this);
        box->viewport()->setMouseTracking(true);
    }
    // Files from other programs land on the playlist only (EditListDrop.cpp).
    PlayListBox->setAcceptDrops(true);
    PlayListBox->viewport()->setAcceptDrops(true);
    FileListBox->setAcceptDrops(false);

    // As a child of the viewport the line shares the coordinates of visualItemRect, which
    // ShowDropLine uses to place it.
    DropLine = new QFrame(PlayListBox->viewport());
    // Mouse events at the line's place go on to the viewport beneath it.
    DropLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A plain QFrame paints no surface of its own; the filled background is what makes the line
    // visible, in the palette's text colour.
    DropLine->setAutoFillBackground(true);
    DropLine->setBackgroundRole(QPalette::Text);
    DropLine->hide();

    drag_ = new ListDrag(this, {FileListBox, PlayListBox});
    drag_->Over = [this](QListWidget* target, QListWidget* source, QPoint point) {
        // Starts as false, so a null target, or a body that does not run to its end, counts as a
        // refusal.
        bool accepted = false;
        Guard([&] {
            accepted = target && ListBoxDragOver(target, source);
            if (accepted && target == PlayListBox)
                ShowDropLine(source, point);
            else
                DropLine->hide();
        });
        return accepted;
    };
    drag_->Drop = [this](QListWidget* target, QListWidget* source, QPoint point) {
        Guard([&] {
            if (target == PlayListBox)
                PlayListBoxDragDrop(source, point.x(), point.y());
            else
                FileListBoxDragDrop(source);
        });
    };
    drag_->End = [this](QListWidget* source) { Guard([&] { PlayListBoxEndDrag(source); }); };
}

// Runs on each show that the program asks for, after the caller has filled PlayFiles and
// PlayCaptions, and rebuilds both panes from the current folder and lists.
void TEditListForm::FormShow()
{
    DirectoryListBoxChange();
    RefreshPlayList();
    // RefreshPlayList clears the selection with signals blocked, so PlayListBoxClick does not run
    // and these three must be switched off by hand.
    MoveUpButton->setEnabled(false);
    MoveDownButton->setEnabled(false);
    EditNameButton->setEnabled(false);
}

void TEditListForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Rebuilding the rows then would lose the user's selection.
    if (!event->spontaneous())
        Guard([this] { FormShow(); });
}

// Foreign drags are tried first, then keys, left double clicks and the remaining mouse events.
// Returning true keeps the event from the watched widget.
bool TEditListForm::eventFilter(QObject* watched, QEvent* event)
{
    bool consumed = false;
    if (watched == PlayListBox->viewport() && ForeignDragEvent(event))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == FileListBox)
            Guard([&] { consumed = FileListBoxKeyDown(key); });
        else if (watched == PlayListBox)
            Guard([&] { consumed = PlayListBoxKeyDown(key); });
    } else if (event->type() == QEvent::MouseButtonDblClick
               && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The double click runs the command only: the list box's own handling of it would
        // act on rows the command may just have rebuilt.
        if (watched == FileListBox->viewport()) {
            // The list box does not see this double click and has no click focus policy, so the
            // focus is given here.
            FileListBox->setFocus(Qt::MouseFocusReason);
            Guard([this] { AddButtonClick(); });
            consumed = true;
        } else if (watched == PlayListBox->viewport()) {
            PlayListBox->setFocus(Qt::MouseFocusReason);
            Guard([this] { EditNameButtonClick(); });
            consumed = true;
        }
    } else if (event->type() == QEvent::MouseButtonPress
               || event->type() == QEvent::MouseButtonDblClick
               || event->type() == QEvent::MouseMove
               || event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == FileListBox->viewport())
            Guard([&] { consumed = ListBoxWndProc(FileListBox, mouse); });
        else if (watched == PlayListBox->viewport())
            Guard([&] { consumed = ListBoxWndProc(PlayListBox, mouse); });
    }
    return consumed || QDialog::eventFilter(watched, event);
}

// Insert adds the selected files and Ctrl+Insert adds all of them. The result is false even after
// a command has run, so the list box still gets the key.
bool TEditListForm::FileListBoxKeyDown(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Insert) {
        if (event->modifiers() & Qt::ControlModifier)
            AddAllButtonClick();
        else
            AddButtonClick();
    }
    return false;
}

// Commands are called directly, whatever the state of their buttons, so each must cope with an
// empty list or a missing selection.
bool TEditListForm::PlayListBoxKeyDown(QKeyEvent* event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Delete:
        if (ctrl)
            DelAllButtonClick();
        else
            DelButtonClick();
        return false;
    case Qt::Key_Up:
        if (!ctrl)
            return false;
        // Ctrl+Up is consumed even if nothing could move; otherwise the list box would also move
        // its current row.
        MoveUpButtonClick();
        return true;
    case Qt::Key_Down:
        if (!ctrl)
            return false;
        MoveDownButtonClick();
        return true;
    case Qt::Key_F2:
        EditNameButtonClick();
        return false;
    default:
        return false;
    }
}

void TEditListForm::FileListBoxClick()
{
    AddButton->setEnabled(FileListBox->selectionModel()->hasSelection());
}

// Example with five rows of which 0 and 2 are selected: Move up is off because row 0 is among
// them, Move down and Delete are on, and Edit name is off because two rows are selected.
void TEditListForm::PlayListBoxClick()
{
    const int count = PlayListBox->count();
    const qsizetype selected = PlayListBox->selectionModel()->selectedRows().size();
    const bool any = selected > 0;
    // The test of `any` must come first: in an empty list item(0) is null, and a selection proves
    // that the first and last rows exist.
    MoveUpButton->setEnabled(any && !PlayListBox->item(0)->isSelected());
    MoveDownButton->setEnabled(any && !PlayListBox->item(count - 1)->isSelected());
    EditNameButton->setEnabled(selected == 1);
    DelButton->setEnabled(any);
}

void TEditListForm::EnableAddButtons(bool v)
{
    // Goes off whatever v is; a later selection in the file list turns it on again through
    // FileListBoxClick.
    AddButton->setEnabled(false);
    AddAllButton->setEnabled(v);
}

void TEditListForm::EnableListButtons(bool v)
{
    // Delete follows the selection and not v. It is read afresh because the callers change rows
    // with signals blocked.
    DelButton->setEnabled(PlayListBox->selectionModel()->hasSelection());
    DelAllButton->setEnabled(v);
    SaveListButton->setEnabled(v);
    RemoveMissingButton->setEnabled(v);
    RemoveDuplicatesButton->setEnabled(v);
}

// Shows a caption made from the path where the stored one is empty. That text goes into the row
// only; PlayCaptions keeps its empty entry until StorePlayRows next reads the rows back.
void TEditListForm::RefreshPlayList()
{
    // Every command relies on one caption per path.
    PlayCaptions.resize(PlayFiles.size());
    const QSignalBlocker block(PlayListBox);
    PlayListBox->clear();
    for (size_t i = 0; i < PlayFiles.size(); ++i)
        AppendPlayRow(PlayCaptions[i].empty() ? ExtractCaption(PlayFiles[i]) : PlayCaptions[i]);
    ShowTagTitles();
    SetPlayCount();
    EnableListButtons(!PlayListEmpty());
}

// FileListBox, FileRows and FoundPaths share one row numbering, so index i picks matching text and
// path. Paths already in the playlist are added again, at the end.
void TEditListForm::AddButtonClick()
{
    {
        const QSignalBlocker block(PlayListBox);
        for (int i = 0; i < FileListBox->count(); ++i) {
            if (FileListBox->item(i)->isSelected()) {
                AppendPlayRow(FileRows[size_t(i)]);
                PlayFiles.push_back(FoundPaths[size_t(i)]);
            }
        }
    }
    StorePlayRows();
}

void TEditListForm::AddAllButtonClick()
{
    {
        const QSignalBlocker block(PlayListBox);
        for (size_t i = 0; i < FileRows.size(); ++i) {
            AppendPlayRow(FileRows[i]);
            PlayFiles.push_back(FoundPaths[i]);
        }
    }
    StorePlayRows();
}

void TEditListForm::DelButtonClick()
{
    DeleteSelectedPlayRows();
    StorePlayRows();
}

// Clears the box and both lists itself instead of going through StorePlayRows, as there are no
// rows left to read captions from.
void TEditListForm::DelAllButtonClick()
{
    {
        const QSignalBlocker block(PlayListBox);
        PlayListBox->clear();
    }
    PlayFiles.clear();
    PlayCaptions.clear();
    SetPlayCount();
    EnableListButtons(false);
}

// Moves the selected rows up by one, or does nothing if the first row is selected. With A B C D
// and B, C selected, B changes places with A, then C with A, giving B C A D.
void TEditListForm::MoveUpButtonClick()
{
    const int count = PlayListBox->count();
    if (count > 0 && !PlayListBox->item(0)->isSelected()) {
        const QSignalBlocker block(PlayListBox);
        // Going downwards, row i - 1 is unselected at every step: row 0 was checked, and an
        // exchange leaves row i unselected. A selected row therefore never swaps with another
        // selected one.
        for (int i = 1; i < count; ++i) {
            if (PlayListBox->item(i)->isSelected()) {
                ExchangePlayRows(i - 1, i);
                // ExchangePlayRows deselects both rows, so the selection has to follow the moved
                // entry here.
                PlayListBox->item(i - 1)->setSelected(true);
            }
        }
    }
    PlayListBoxClick();
}

// The mirror of moving up, blocked when the last row is selected.
void TEditListForm::MoveDownButtonClick()
{
    const int count = PlayListBox->count();
    if (count > 0 && !PlayListBox->item(count - 1)->isSelected()) {
        const QSignalBlocker block(PlayListBox);
        // Runs from the bottom, so a block keeps its order: with A B C D and B, C selected, C
        // passes D, then B passes D, giving A D B C.
        for (int i = count - 2; i >= 0; --i) {
            if (PlayListBox->item(i)->isSelected()) {
                ExchangePlayRows(i, i + 1);
                PlayListBox->item(i + 1)->setSelected(true);
            }
        }
    }
    // The selection changed while signals were blocked, so the buttons are refreshed by a direct
    // call.
    PlayListBoxClick();
}

void TEditListForm::EditNameButtonClick()
{
    int n = 0;
    // Stops at the first selected row, as F2 and a double click can come with several rows
    // selected; with none, n ends at the row count.
    while (n < PlayListBox->count() && !PlayListBox->item(n)->isSelected())
        ++n;
    if (n == PlayListBox->count())
        return;

    // The dialog gets the stored caption, not the row's visible text, which may be a title from
    // the file's tags.
    const std::string old = PlayCaptions[size_t(n)];
    editNameForm_->NameEdit->setText(DisplayText(old));
    if (editNameForm_->exec() != QDialog::Accepted)
        return;
    const QString text = editNameForm_->NameEdit->text();
    if (text.isEmpty())
        return;
    // An unchanged text keeps its bytes, also where they are not UTF-8.
    PlayCaptions[size_t(n)] = text == DisplayText(old) ? old : Bytes(text);

    const QSignalBlocker block(PlayListBox);
    PlayListBox->clear();
    for (const std::string& caption : PlayCaptions)
        AppendPlayRow(caption);
    ShowTagTitles();
    // Clearing the box dropped the selection; the edited row becomes the current and sole selected
    // one again.
    PlayListBox->setCurrentRow(n, QItemSelectionModel::ClearAndSelect);
}

void TEditListForm::LoadListButtonClick()
{
    if (const auto fileName = dialogs_->OpenList(this)) {
        // Read in full before the lists are cleared, so an exception thrown by the reading leaves
        // the current playlist as it was.
        const std::vector<PlaylistEntry> entries = ReadPlaylistFile(*fileName);
        PlayFiles.clear();
        PlayCaptions.clear();
        for (const PlaylistEntry& entry : entries) {
            // Path and caption are pushed in pairs, which keeps both lists equally long.
            PlayFiles.push_back(entry.path);
            PlayCaptions.push_back(entry.caption);
        }
        RefreshPlayList();
    }
    EnableListButtons(!PlayListEmpty());
}

void TEditListForm::SaveListButtonClick()
{
    // A cancelled dialog writes nothing. The captions handed over are those in PlayCaptions, so
    // titles shown from tags do not take their place.
    if (const auto fileName = dialogs_->SaveList(this))
        WritePlaylistFile(*fileName, PlayFiles, PlayCaptions);
}

void TEditListForm::MakeListButtonClick()
{
    // QDialog::hide would end this window's own modal loop; hide only the window, and show
    // it again however the dialog ends.
    QWidget::setVisible(false);
    // The destructor also runs when exec or the refresh throws. Its show() leads through showEvent
    // to FormShow, so the panes are rebuilt on return even after a cancelled dialog.
    struct ShowAgain {
        TEditListForm* form;
        ~ShowAgain() { form->show(); }
    } showAgain{this};
    // The dialog works on copies, which are taken back below only on acceptance.
    makeListForm_->FilesList = PlayFiles;
    makeListForm_->NamesList = PlayCaptions;
    const bool accepted = makeListForm_->exec() == QDialog::Accepted;
    if (accepted) {
        PlayFiles = makeListForm_->FilesList;
        PlayCaptions = makeListForm_->NamesList;
        RefreshPlayList();
    }
}

// Gives the stored bytes, which can differ from the visible text once ShowTagTitles has put a
// title there.
std::string TEditListForm::PlayRowText(int row) const
{
    const QByteArray bytes = PlayListBox->item(row)->data(RowBytesRole).toByteArray();
    return std::string(bytes.constData(), size_t(bytes.size()));
}

StringList TEditListForm::PlayRowTexts() const
{
    StringList texts;
    texts.reserve(size_t(PlayListBox->count()));
    for (int row = 0; row < PlayListBox->count(); ++row)
        texts.push_back(PlayRowText(row));
    return texts;
}

void TEditListForm::AppendPlayRow(const std::string& text)
{
    PlayListBox->addItem(MakeRow(text));
}

// Touches the box alone; the caller must insert the path into PlayFiles at the same row.
void TEditListForm::InsertPlayRow(int row, const std::string& text)
{
    PlayListBox->insertItem(row, MakeRow(text));
}

// Removes rows and their paths but leaves PlayCaptions too long, so StorePlayRows must follow.
void TEditListForm::DeleteSelectedPlayRows()
{
    const QSignalBlocker block(PlayListBox);
    // From the bottom up, so removing a row does not shift the ones still to be visited.
    for (int row = PlayListBox->count() - 1; row >= 0; --row) {
        if (PlayListBox->item(row)->isSelected()) {
            // takeItem hands the item over to the caller, who has to delete it.
            delete PlayListBox->takeItem(row);
            PlayFiles.erase(PlayFiles.begin() + row);
        }
    }
}

// Changes the visible text only and leaves the stored bytes alone; without that, StorePlayRows
// would save tag titles as captions.
void TEditListForm::ShowTagTitles()
{
    if (!TagTitleOf)
        return;
    // The smaller count bounds the loop, so neither a row nor a path is asked for past its end.
    const int rows = std::min(PlayListBox->count(), int(PlayFiles.size()));
    for (int row = 0; row < rows; ++row) {
        const std::string& path = PlayFiles[size_t(row)];
        const QString shown = DisplayText(ShownCaption(PlayRowText(row), path, TagTitleOf(path), true));
        if (PlayListBox->item(row)->text() != shown)
            PlayListBox->item(row)->setText(shown);
    }
}

void TEditListForm::StorePlayRows()
{
    // Replaces the whole list, so the rows and PlayFiles must already agree in number and order.
    // This comes first because ShowTagTitles may then change the visible texts.
    PlayCaptions = PlayRowTexts();
    ShowTagTitles();
    SetPlayCount();
    EnableListButtons(!PlayListEmpty());
}

// Exchanges the contents of two existing rows while the items stay in place. Text, bytes, path and
// caption all move together, so the move commands need no StorePlayRows afterwards.
void TEditListForm::ExchangePlayRows(int a, int b)
{
    QListWidgetItem* first = PlayListBox->item(a);
    QListWidgetItem* second = PlayListBox->item(b);
    const QString text = first->text();
    const QVariant bytes = first->data(RowBytesRole);
    first->setText(second->text());
    first->setData(RowBytesRole, second->data(RowBytesRole));
    second->setText(text);
    second->setData(RowBytesRole, bytes);
    first->setSelected(false);
    second->setSelected(false);
    std::swap(PlayFiles[size_t(a)], PlayFiles[size_t(b)]);
    std::swap(PlayCaptions[size_t(a)], PlayCaptions[size_t(b)]);
}

void TEditListForm::SetPlayCount()
{
    // Counts paths and not rows, so PlayFiles must be up to date before the call.
    PlayListLabel->setText(DisplayText(std::to_string(PlayFiles.size()) + Msg(kMsgFiles)));
}

// Returns true to keep the event from the list box. A press on a selected row is kept, so that
// several selected rows can be dragged together, while a press elsewhere goes through and selects
// as usual.
bool TEditListForm::ListBoxWndProc(QListWidget* box, QMouseEvent* event)
{
    // The list boxes answer the left button only: presses, double clicks and releases of the
    // others leave the selection, the caret and the focus alone.
    if (event->type() != QEvent::MouseMove && event->button() != Qt::LeftButton)
        return true;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const QPoint point = event->position().toPoint();
        const int row = ListDrag::RowAt(box, point);
        // RowAt may give a row outside the list, where item() would be null, so the range is
        // checked first.
        if (row >= 0 && row < box->count() && box->item(row)->isSelected()) {
            // Kept from the list box, which would reduce the selection to this row.
            DragPending = true;
            DragStartX = point.x();
            DragStartY = point.y();
            pressKept_ = true;
            return true;
        }
        pressKept_ = false;
        // The list boxes take the focus only from presses they are given.
        box->setFocus(Qt::MouseFocusReason);
        return false;
    }
    case QEvent::MouseMove: {
        // The move belongs to the list box under the pointer, whichever holds the button.
        const QPoint global = event->globalPosition().toPoint();
        // While a button is held, Qt sends moves to the viewport that was pressed, even with the
        // pointer outside it. The global position finds the box really under it; outside both,
        // nothing is started.
        for (QListWidget* sender : {FileListBox, PlayListBox}) {
            const QPoint point = sender->viewport()->mapFromGlobal(global);
            if (sender->viewport()->rect().contains(point)) {
                // Stored in a member because PlayListBoxMouseMove receives the position only and
                // needs the buttons to decide whether to cancel.
                moveButtons_ = event->buttons();
                PlayListBoxMouseMove(sender, point.x(), point.y());
                break;
            }
        }
        // With the button held after a press it never saw, the list box would select rows
        // from where an earlier press was.
        return pressKept_ && (event->buttons() & Qt::LeftButton);
    }
    case QEvent::MouseButtonRelease:
        if (!pressKept_)
            return false;
        // The list box did not see the press, so it must not see the release either.
        pressKept_ = false;
        return true;
    default:
        return false;
    }
}

void TEditListForm::PlayListBoxMouseMove(QListWidget* sender, int X, int Y)
{
    if (!DragPending)
        return;
    // More than 5 pixels on one axis is needed: from a press at (40, 30), a move to (45, 35)
    // starts nothing, and one to (46, 30) starts the drag.
    if (std::abs(X - DragStartX) > 5 || std::abs(Y - DragStartY) > 5) {
        drag_->Begin(sender, sender->viewport()->mapToGlobal(QPoint(X, Y)));
        // Begun with no button held (a click left it armed), the drag would drop wherever
        // the next click lands, deleting rows by a stray click; it ends at once instead.
        if (!(moveButtons_ & Qt::LeftButton))
            drag_->Cancel();
    }
}

void TEditListForm::PlayListBoxEndDrag(QListWidget*)
{
    // Disarms the drag, so another one needs a new press on a selected row.
    DragPending = false;
    DropLine->hide();
}

bool TEditListForm::ListBoxDragOver(QListWidget*, QObject* source)
{
    return qobject_cast<QListWidget*>(source) != nullptr;
}

// Copies rows in from the file list, or moves them within the playlist. The point is in viewport
// coordinates of PlayListBox.
void TEditListForm::PlayListBoxDragDrop(QObject* source, int X, int Y)
{
    {
        const QSignalBlocker block(PlayListBox);
        if (source == FileListBox) {
            int i = std::max(ListDrag::RowAt(PlayListBox, {X, Y}), 0);
            for (int r = 0; r < FileListBox->count(); ++r) {
                if (FileListBox->item(r)->isSelected()) {
                    InsertPlayRow(i, FileRows[size_t(r)]);
                    PlayFiles.insert(PlayFiles.begin() + i, FoundPaths[size_t(r)]);
                    ++i;
                }
            }
        } else if (source == PlayListBox) {
            // Taken out bottom to top, put back top to bottom.
            std::vector<std::pair<std::string, std::string>> taken;
            // With A B C D E and B, D selected, `taken` becomes D, B and A C E stays. A drop at
            // row 2 then puts back B and D in front of E, giving A C B D E.
            for (int row = PlayListBox->count() - 1; row >= 0; --row) {
                if (PlayListBox->item(row)->isSelected()) {
                    // Text and path are read before the item is deleted and the path erased.
                    taken.emplace_back(PlayRowText(row), PlayFiles[size_t(row)]);
                    delete PlayListBox->takeItem(row);
                    PlayFiles.erase(PlayFiles.begin() + row);
                }
            }
            // Laid out now, so that the point finds its row where the shortened list shows it.
            PlayListBox->doItemsLayout();
            int i = std::max(ListDrag::RowAt(PlayListBox, {X, Y}), 0);
            for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry, ++i) {
                InsertPlayRow(i, entry->first);
                PlayFiles.insert(PlayFiles.begin() + i, entry->second);
            }
        }
    }
    // Neither branch updates PlayCaptions, so it is read anew from the rows here.
    StorePlayRows();
}

// Dropping playlist rows on the file list removes them from the playlist. A drop from the file
// list onto itself changes no rows.
void TEditListForm::FileListBoxDragDrop(QObject* source)
{
    if (source == PlayListBox)
        DeleteSelectedPlayRows();
    StorePlayRows();
}

// Works out the same target as PlayListBoxDragDrop without changing the list. A source other than
// PlayListBox, null included, counts all rows as staying.
void TEditListForm::ShowDropLine(QListWidget* source, QPoint point)
{
    const int count = PlayListBox->count();
    const int row = std::max(ListDrag::RowAt(PlayListBox, point), 0);
    // The rows land in front of row `before`, or behind row `after` at the end.
    int before = row < count ? row : -1;
    int after = row < count ? -1 : count - 1;
    if (source == PlayListBox) {
        // Moved rows leave first, so the drop point counts among the rows that stay.
        std::vector<int> staying;
        for (int r = 0; r < count; ++r)
            if (!PlayListBox->item(r)->isSelected())
                staying.push_back(r);
        // With five rows and 1 and 3 selected, 0, 2 and 4 stay. A point on row 2 gives slot 2,
        // which is row 4, so the line stands in front of row 4; a slot past the end goes behind
        // the last staying row.
        const size_t slot = std::min(size_t(row), staying.size());
        before = slot < staying.size() ? staying[slot] : -1;
        after = slot < staying.size() ? -1 : (staying.empty() ? -1 : staying.back());
    }
    // Stays 0 when there is no row to stand beside, which puts the line at the top of an empty
    // list.
    int y = 0;
    if (before >= 0)
        y = PlayListBox->visualItemRect(PlayListBox->item(before)).top();
    else if (after >= 0)
        y = PlayListBox->visualItemRect(PlayListBox->item(after)).bottom() + 1;
    const QWidget* viewport = PlayListBox->viewport();
    // The line is 2 pixels high and centred on the row boundary. In a viewport 230 high its top is
    // held within 0 to 228, and the inner max keeps the upper bound from dropping below 0, which
    // std::clamp does not allow.
    DropLine->setGeometry(0, std::clamp(y - 1, 0, std::max(viewport->height() - 2, 0)),
                          viewport->width(), 2);
    DropLine->show();
    DropLine->raise();
}
