/*
 * Presents drives, folders and playlist files as a tree that is filled on demand: expanding a
 * drive or folder scans the disk and adds its nodes, and collapsing deletes them again. Nodes keep
 * their name bytes and picture indexes in item data, so paths are rebuilt by walking up the
 * parents, not from the shown text. A change of the current node swaps pictures, refreshes the
 * path label and then emits Change. The root is made once, by whichever comes first: construction
 * with a parent, a later parent, or a show.
 */
#include "dirtree/DirectoryTree.h"

#include "dirtree/MinimizeName.h"
#include "core/Drives.h"
#include "core/InitUnit.h"
#include "core/FindFiles.h"
#include "core/ForeignPlaylist.h"
#include "core/Text.h"

#include <QCollator>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The order must match the Image enum: the constructor loads these by position and nodes refer to
// them by index.
const char* const kImageFiles[] = {
    ":/icons/closedfolder.png", ":/icons/openedfolder.png", ":/icons/playlist.png",
    ":/icons/hotplaylist.png",  ":/icons/system.png",       ":/icons/floppy.png",
};

// Copies by length without any text conversion, so a name that is not valid UTF-8 survives the
// round trip through the item data and still opens the right folder.
QByteArray ToBytes(const std::string& s)
{
    return QByteArray(s.data(), qsizetype(s.size()));
}

std::string FromBytes(const QByteArray& bytes)
{
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// Covers "." and ".." as well as dot-named entries, which keeps a scan from listing the folder
// itself or its parent.
bool StartsWithDot(const std::string& name)
{
    return !name.empty() && name[0] == '.';
}

// Starts at node's parent, so a node does not count as its own ancestor; a null node gives false.
bool IsAncestor(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* node)
{
    for (const QTreeWidgetItem* p = node ? node->parent() : nullptr; p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

} // namespace

TQNDirectoryTree::TQNDirectoryTree(Drives& drives, QWidget* parent)
    : QTreeWidget(parent), drives_(drives)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIconSize(QSize(16, 16));
    // Deep names stay whole: the column is as wide as the widest node shown and the tree
    // scrolls sideways to it.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    resize(200, 200);
    for (const char* file : kImageFiles)
        images_.emplace_back(QString::fromLatin1(file));

    connect(this, &QTreeWidget::itemExpanded, this, &TQNDirectoryTree::NodeExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &TQNDirectoryTree::NodeCollapsed);
    connect(this, &QTreeWidget::currentItemChanged, this, &TQNDirectoryTree::CurrentChanged);

    // Without a parent the root waits for changeEvent or showEvent.
    if (parent)
        MakeRoot();
}

TQNDirectoryTree::~TQNDirectoryTree()
{
    // dirLabel_ is a QPointer, so it reads null here if the label was destroyed before the tree.
    if (dirLabel_)
        dirLabel_->removeEventFilter(this);
}

// Moves the event filter from the old label to the new one, so that resizing the label shortens
// the path afresh. Null just detaches the old label.
void TQNDirectoryTree::SetDirLabel(QLabel* label)
{
    if (dirLabel_)
        dirLabel_->removeEventFilter(this);
    dirLabel_ = label;
    if (label) {
        label->installEventFilter(this);
        label->setTextFormat(Qt::PlainText);  // folder names are never markup
    }
    UpdateDirLabel();
}

QLabel* TQNDirectoryTree::DirLabel() const
{
    return dirLabel_;
}

QTreeWidgetItem* TQNDirectoryTree::RootNode() const
{
    return root_;
}

const std::vector<QIcon>& TQNDirectoryTree::Images() const
{
    return images_;
}

// Recurses up to the drive, whose bytes are its mount point, and adds each name with a slash:
// folder "a" on "/mnt/usb" gives "/mnt/usb/a/". The displayed text would not do, since a drive's
// text may also hold its caption.
std::string TQNDirectoryTree::NodePath(QTreeWidgetItem* node) const
{
    if (!node || !node->parent())
        return std::string();
    const std::string bytes = FromBytes(node->data(0, BytesRole).toByteArray());
    // The mount point "/" already ends in a slash and must not become "//".
    if (node->data(0, KindRole).toInt() == KindDrive)
        return !bytes.empty() && bytes.back() == '/' ? bytes : bytes + "/";
    return NodePath(node->parent()) + bytes + "/";
}

std::string TQNDirectoryTree::SelectedPath() const
{
    QTreeWidgetItem* node = currentItem();
    // With no current item the path is empty, so the size test below fails first and node is not
    // dereferenced while null.
    std::string path = NodePath(node);
    // Drives keep their slash, as a drive root does.
    if (path.size() >= 2 && path.back() == '/' && node->data(0, KindRole).toInt() != KindDrive)
        path.pop_back();
    return path;
}

void TQNDirectoryTree::UpdateDirLabel()
{
    if (!dirLabel_)
        return;
    // The font and the width inside the label's margins decide how much is cut, so the full path
    // is taken anew each time instead of shortening the text already shown.
    const QFontMetrics metrics(dirLabel_->font());
    dirLabel_->setText(
        MinimizeName(DisplayText(SelectedPath()), metrics, dirLabel_->contentsRect().width()));
}

// Collects and marks the matches first, then sorts display names paired with indexes and moves the
// entries out in that order.
std::vector<TQNDirectoryTree::ScanEntry> TQNDirectoryTree::ScanFolder(const std::string& folder,
                                                                      const std::string& mask,
                                                                      int attrMask)
{
    std::vector<ScanEntry> entries;
    for (const FoundFile& file : FindFiles(folder, mask, attrMask)) {
        if (StartsWithDot(file.name))
            continue;
        // Only the attributes asked for count: a hidden folder scanned with faDirectory alone
        // still overlaps in exactly faDirectory and is taken as a folder. An entry without a
        // common bit is dropped.
        const int overlap = attrMask & file.attr;
        if (overlap == faDirectory) {
            // Looks one level down to learn whether the folder gets an expand mark, at the cost of
            // one more scan for each folder listed.
            const std::vector<FoundFile> inside = FindFiles(folder + file.name + "/", "*.*", faDirectory);
            const bool listed = std::any_of(inside.begin(), inside.end(), [](const FoundFile& sub) {
                return (sub.attr & faDirectory) && !StartsWithDot(sub.name);
            });
            entries.push_back({file.name, listed ? 1 : 0});
        } else if (overlap != 0) {
            entries.push_back({file.name, 2});
        }
    }

    QCollator collator(QLocale::system());
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each name is converted for display once here instead of at every comparison; the index leads
    // back to its entry.
    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(DisplayText(entries[i].name), i);
    // Stable, so names that compare equal, such as those differing only in case, keep the order of
    // the scan.
    std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
        return collator.compare(a.first, b.first) < 0;
    });
    std::vector<ScanEntry> sorted;
    sorted.reserve(entries.size());
    // Each index occurs once in keys, so no entry is moved from twice.
    for (const auto& key : keys)
        sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

std::vector<TQNDirectoryTree::ScanEntry> TQNDirectoryTree::ListFolder(const std::string& folder)
{
    std::vector<ScanEntry> entries = ScanFolder(folder, "*.*", faDirectory);
    // Fetches files of every name, because playlists have several extensions; the filter below
    // keeps those that are ours or foreign lists.
    std::vector<ScanEntry> playlists =
        ScanFolder(folder, "*.*", faReadOnly | faHidden | faSysFile | faArchive);
    std::erase_if(playlists, [](const ScanEntry& entry) {
        return !WildcardMatch("*.qnl", entry.name) && !IsForeignPlaylistName(entry.name);
    });
    entries.insert(entries.end(), std::make_move_iterator(playlists.begin()),
                   std::make_move_iterator(playlists.end()));
    return entries;
}

// Hides the base slot, which is not virtual: a call through a QTreeWidget pointer gets past this
// test, and NodeCollapsed then opens the root again.
void TQNDirectoryTree::collapseItem(const QTreeWidgetItem* item)
{
    if (item && item != root_)
        QTreeWidget::collapseItem(item);
}

void TQNDirectoryTree::collapse(const QModelIndex& index)
{
    if (itemFromIndex(index) != root_)
        QTreeWidget::collapse(index);
}

void TQNDirectoryTree::collapseAll()
{
    // Collapsing a node drops its children, so only the nodes under the root need it.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* top = topLevelItem(i);
        if (top != root_) {
            collapseItem(top);
            continue;
        }
        for (int j = 0; j < top->childCount(); ++j)
            collapseItem(top->child(j));
    }
}

void TQNDirectoryTree::changeEvent(QEvent* event)
{
    QTreeWidget::changeEvent(event);
    // The event also comes when the parent is taken away, hence the test of parentWidget(). A
    // repeated call of MakeRoot does nothing.
    if (event->type() == QEvent::ParentChange && parentWidget())
        MakeRoot();
}

void TQNDirectoryTree::showEvent(QShowEvent* event)
{
    // Catches a tree shown as a window of its own, which had no parent to trigger the root
    // earlier.
    MakeRoot();
    QTreeWidget::showEvent(event);
}

void TQNDirectoryTree::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // "*" would expand every folder of every drive.
    if (key == Qt::Key_Asterisk ||
        (currentItem() && currentItem() == root_ && (key == Qt::Key_Left || key == Qt::Key_Minus))) {
        // Accepted without reaching the base class, so the root stays open and the key does not
        // travel on to the parent widget.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TQNDirectoryTree::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!root_ || itemAt(event->position().toPoint()) != root_) {
        QTreeWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The base class would toggle the root on a double click. Switching the property off for this
    // one call keeps the rest of its handling, and the former value is put back afterwards.
    const bool expands = expandsOnDoubleClick();
    setExpandsOnDoubleClick(false);
    QTreeWidget::mouseDoubleClickEvent(event);
    setExpandsOnDoubleClick(expands);
}

bool TQNDirectoryTree::eventFilter(QObject* watched, QEvent* event)
{
    // The label also reports here from inside its own destructor, when it is no longer a
    // QLabel; only a whole QLabel may meet the QLabel pointer.
    if (event->type() == QEvent::Resize) {
        if (auto* label = qobject_cast<QLabel*>(watched); label && label == dirLabel_)
            UpdateDirLabel();
    }
    return QTreeWidget::eventFilter(watched, event);
}

void TQNDirectoryTree::MakeRoot()
{
    if (root_)
        return;
    root_ = AddNode(nullptr, DisplayText(RootCaption), QByteArray(), KindRoot, SystemImage, SystemImage,
                    true);
    // Expanding can emit itemExpanded, whose handler lists the drives itself; the drivesListed_
    // test after it prevents a second set of drive nodes.
    root_->setExpanded(true);
    if (!drivesListed_)
        ListDrives();
}

void TQNDirectoryTree::ListDrives()
{
    // Not reset anywhere, and the root's children are not dropped on collapse, so the drives are
    // read once in the tree's life.
    drivesListed_ = true;
    for (const DriveInfo& drive : drives_.List()) {
        int image = FloppyImage;
        QString text = DisplayText(drive.mountPoint);
        if (drive.kind != DriveKind::Removable) {
            images_.push_back(QIcon::fromTheme(QString::fromStdString(drive.iconName),
                                               images_[ClosedFolderImage]));
            // The first picture added gets index 6, which is DriveImages, the next one 7.
            // Removable drives add none and share FloppyImage.
            image = int(images_.size()) - 1;
            // A drive without a label shows its mount point alone.
            if (!drive.caption.empty() && drive.caption != "[]")
                text += QLatin1Char(' ') + DisplayText(drive.caption);
        }
        AddNode(root_, text, ToBytes(drive.mountPoint), KindDrive, image, image, true);
    }
}

void TQNDirectoryTree::NodeExpanded(QTreeWidgetItem* node)
{
    if (node == root_) {
        if (!drivesListed_)
            ListDrives();
        return;
    }
    const int kind = node->data(0, KindRole).toInt();
    // Playlists have nothing to read, and a node that already has children would get them twice.
    if ((kind != KindDrive && kind != KindFolder) || node->childCount() > 0)
        return;
    for (const ScanEntry& entry : ListFolder(NodePath(node))) {
        if (entry.mark == 2)
            AddNode(node, DisplayText(entry.name), ToBytes(entry.name), KindPlaylist, PlaylistImage,
                    HotPlaylistImage, false);
        else
            AddNode(node, DisplayText(entry.name), ToBytes(entry.name), KindFolder, ClosedFolderImage,
                    OpenedFolderImage, entry.mark == 1);
    }
}

void TQNDirectoryTree::NodeCollapsed(QTreeWidgetItem* node)
{
    if (node == root_) {
        // Only reachable through QTreeWidgetItem::setExpanded or a base-class pointer.
        root_->setExpanded(true);
        return;
    }
    // Nothing was loaded, so the node keeps the indicator policy it has.
    if (node->childCount() == 0)
        return;
    // Must come before the deletion: the current node moves up to the collapsing one, so Change is
    // emitted while the old node still exists and no deleted node stays current.
    if (IsAncestor(node, currentItem()))
        setCurrentItem(node);
    qDeleteAll(node->takeChildren());
    // Keeps the expand mark on the now childless node, so that it can be opened and read from disk
    // again.
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
}

void TQNDirectoryTree::CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // Either node may be null, as previous is at the first selection; ShowImage skips it.
    ShowImage(previous, false);
    ShowImage(current, true);
    UpdateDirLabel();
    emit Change(current);
}

QTreeWidgetItem* TQNDirectoryTree::AddNode(QTreeWidgetItem* parent, const QString& text,
                                           const QByteArray& bytes, NodeKind kind, int image,
                                           int selectedImage, bool hasChildren)
{
    auto* node = new QTreeWidgetItem;
    node->setText(0, text);
    node->setData(0, BytesRole, bytes);
    node->setData(0, KindRole, int(kind));
    node->setData(0, ImageRole, image);
    node->setData(0, SelectedImageRole, selectedImage);
    node->setFlags(node->flags() & ~Qt::ItemIsEditable);
    // A node with hasChildren shows the mark before any child is loaded; opening it is what starts
    // the reading in NodeExpanded.
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    ShowImage(node, false);
    // Hands ownership to the parent item or, for the root, to the tree.
    if (parent)
        parent->addChild(node);
    else
        addTopLevelItem(node);
    return node;
}

void TQNDirectoryTree::ShowImage(QTreeWidgetItem* node, bool selected)
{
    if (!node)
        return;
    const int index = node->data(0, selected ? SelectedImageRole : ImageRole).toInt();
    // An index outside images_ leaves the icon as it was.
    if (index >= 0 && size_t(index) < images_.size())
        node->setIcon(0, images_[size_t(index)]);
}
