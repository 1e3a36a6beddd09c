#include "player/JumpBox.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "core/Text.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One slice of the search: well below what a person notices as a stall of the typing.
constexpr std::chrono::microseconds kSlice{8000};
// Titles arriving from the tags while the box is open are taken in together.
constexpr int kRefreshMs = 300;

}  // namespace

QString JumpEntryText(const std::string& shown, const std::string& caption, const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string text = shown;
    if (caption != shown)
        text += "\n" + caption;
    text += "\n";
    text.append(path, slash == std::string::npos ? 0 : slash + 1);
    return DisplayText(text);
}

// The rows of the box: the entries found so far, as the playlist box shows them.
class JumpMatches : public QAbstractListModel {
public:
    JumpMatches(QAbstractItemModel* playlist, const std::vector<int>& found, QObject* parent)
        : QAbstractListModel(parent), playlist_(playlist), found_(found)
    {
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : shown_;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_)
            return {};
        return playlist_->index(found_[size_t(index.row())], 0).data(role);
    }

    // The search starts again: no row until it finds some.
    template <typename Change>
    void Restart(Change change)
    {
        beginResetModel();
        change();
        shown_ = 0;
        endResetModel();
    }

    // Shows the rows found since the last call.
    void ShowFound()
    {
        const int found = int(found_.size());
        if (found <= shown_)
            return;
        beginInsertRows(QModelIndex(), shown_, found - 1);
        shown_ = found;
        endInsertRows();
    }

private:
    QAbstractItemModel* playlist_;
    const std::vector<int>& found_;
    int shown_ = 0;
};

JumpBox::JumpBox(QAbstractItemModel* playlist, JumpSearch::TextOf textOf, QWidget* parent)
    : QFrame(parent, Qt::Popup), playlist_(playlist), search_(std::move(textOf))
{
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    SearchEdit = new QLineEdit(this);
    SearchEdit->setPlaceholderText(MsgQ(kMsgJumpPrompt));
    SearchEdit->setClearButtonEnabled(true);
    layout->addWidget(SearchEdit);
    MatchList = new QListView(this);
    matches_ = new JumpMatches(playlist_, search_.Matches(), this);
    MatchList->setModel(matches_);
    MatchList->setUniformItemSizes(true);
    // Rows are laid out as they come into view, not all at once as a long search ends.
    MatchList->setLayoutMode(QListView::Batched);
    MatchList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The typing stays in the field; the caret keys reach the list through it.
    MatchList->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(MatchList);
    setFocusProxy(SearchEdit);

    slices_ = new QTimer(this);
    slices_->setSingleShot(true);
    slices_->setInterval(0);
    connect(slices_, &QTimer::timeout, this, [this] { Guard([this] { SearchSlice(); }); });
    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    connect(refresh_, &QTimer::timeout, this, [this] { Guard([this] { TextChanged(); }); });

    SearchEdit->installEventFilter(this);
    connect(SearchEdit, &QLineEdit::textChanged, this, [this] { Guard([this] { TextChanged(); }); });
    connect(MatchList, &QListView::activated, this, [this] { Guard([this] { Choose(); }); });
    connect(playlist_, &QAbstractItemModel::modelReset, this, [this] { ListChanged(); });
    search_.Reset(size_t(playlist_->rowCount()));
}

JumpBox::~JumpBox() = default;

void JumpBox::Open(QPoint at, int width)
{
    {
        const QSignalBlocker block(SearchEdit);
        SearchEdit->clear();
    }
    resize(width, 240);
    // Wholly on the screen that holds the corner.
    if (const QScreen* screen = QGuiApplication::screenAt(at)) {
        const QRect room = screen->availableGeometry();
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width)));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(at);
    show();
    activateWindow();
    SearchEdit->setFocus(Qt::PopupFocusReason);
    TextChanged();
}

void JumpBox::EntryChanged(int i)
{
    if (i < 0)
        return;
    search_.Forget(size_t(i));
    if (isVisible() && !refresh_->isActive())
        refresh_->start();
}

bool JumpBox::Searching() const
{
    return !search_.Done();
}

void JumpBox::ListChanged()
{
    matches_->Restart([this] { search_.Reset(size_t(playlist_->rowCount())); });
    if (isVisible())
        SearchSlice();
}

void JumpBox::TextChanged()
{
    refresh_->stop();
    matches_->Restart([this] { search_.Find(SearchEdit->text()); });
    SearchSlice();
}

void JumpBox::SearchSlice()
{
    bool more = true;  // the rest of the search, or the folding after it
    if (search_.Done()) {
        // Ahead of the next key: the texts not folded yet.
        more = !search_.Prepare(kSlice);
    } else {
        search_.Step(kSlice);
        matches_->ShowFound();
        if (!MatchList->currentIndex().isValid() && matches_->rowCount() > 0)
            MatchList->setCurrentIndex(matches_->index(0, 0));
    }
    if (more && isVisible())
        slices_->start();
}

void JumpBox::Choose()
{
    const QModelIndex current = MatchList->currentIndex();
    const int row = current.isValid() ? current.row() : 0;
    if (row >= matches_->rowCount())
        return;
    const int entry = Matches()[size_t(row)];
    close();
    if (Chosen)
        Chosen(entry);
}

void JumpBox::hideEvent(QHideEvent* event)
{
    // Closed, the box has nothing to show: the next Open searches again.
    slices_->stop();
    refresh_->stop();
    QFrame::hideEvent(event);
}

bool JumpBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != SearchEdit || event->type() != QEvent::KeyPress)
        return QFrame::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        close();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Guard([this] { Choose(); });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        QCoreApplication::sendEvent(MatchList, event);
        return true;
    default:
        return QFrame::eventFilter(watched, event);
    }
}
