/*
 * Runs the directory tree widget against a temporary folder and a faked drive list, and checks
 * which nodes it builds, when it reads the disk, which pictures and paths the nodes carry and how
 * a bound label follows the selection. The fixture builds the folder and the drive list before the
 * tree, because a tree given a parent asks for its drives at once. Most tests then expand the
 * first drive, which is the temporary folder, and find nodes by their shown text. Folders are read
 * on expansion, so a test that adds files must do so before it expands the node, or collapse and
 * expand it again.
 */
#include "dirtree/DirectoryTree.h"
#include "dirtree/MinimizeName.h"
#include "core/Drives.h"
#include "core/InitUnit.h"
#include "core/Text.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Hands the tree a drive list that the test sets and counts how often it is asked. List() returns
// a copy, so a later change to the list reaches only trees that ask afterwards.
class FakeDrives : public Drives {
public:
    std::vector<DriveInfo> List() const override
    {
        ++calls;
        return drives;
    }
    std::vector<DriveInfo> drives;
    // Mutable because List() is const and still has to count.
    mutable int calls = 0;
};

using Names = std::vector<std::string>;

// The children's texts, as UTF-8 so that failures print readably.
Names Texts(QTreeWidgetItem* node)
{
    Names texts;
    for (int i = 0; i < node->childCount(); ++i)
        texts.push_back(node->child(i)->text(0).toStdString());
    return texts;
}

// Exact, case-sensitive match among the direct children only. Gives null when nothing matches, so
// callers assert on the result before they dereference it.
QTreeWidgetItem* Child(QTreeWidgetItem* node, const QString& text)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text)
            return node->child(i);
    return nullptr;
}

// A missing node gives -1, so a comparison with an image number fails instead of crashing. A role
// that was never set reads as 0, not -1, because an invalid QVariant converts to 0.
int Image(QTreeWidgetItem* node, int role = TQNDirectoryTree::ImageRole)
{
    return node ? node->data(0, role).toInt() : -1;
}

// A drive holding folders and playlists whose names sort differently with and without case.
class DirectoryTree : public ::testing::Test {
protected:
    // Order matters here: the folder contents come first, then the drive list and the caption, and
    // the tree last, since it takes the caption and the drives while it is being made.
    DirectoryTree()
    {
        dir.Write("alpha/one.qnl", "");       // playlists only: no expand button
        // Three levels, so that Beta has a subfolder and x has one too; both then need an expand
        // button.
        fs::create_directories(dir.File("Beta/x/deeper"));
        fs::create_directories(dir.File("gamma/.git"));  // only a dot folder: no button
        fs::create_directories(dir.File("Zulu"));
        fs::create_directories(dir.File(".hidden/inner"));
        dir.Write("Mango.qnl", "");
        dir.Write("apple.QNL", "");
        dir.Write(".dot.qnl", "");
        dir.Write("song.wav", "");
        dir.Write("readonly.qnl", "");
        // Taking rights from the file does not hide it from a listing, which depends on the rights
        // of the folder.
        fs::permissions(dir.File("readonly.qnl"), fs::perms::owner_read);
        dir.Write("noread.qnl", "");
        fs::permissions(dir.File("noread.qnl"), fs::perms::none);

        // Tests address these by position: 0 is the temporary folder, 1 the removable drive with
        // nothing to list, 2 the file system root with an icon name the theme lacks.
        drives.drives = {
            {dir.Path(), DriveKind::Fixed, "[test]", "drive-harddisk"},
            {"/media/nowhere-usb", DriveKind::Removable, "", "drive-removable-media"},
            {"/", DriveKind::Fixed, "[root]", "no-such-icon-name"},
        };
        // This variable outlives the fixture, so the destructor puts the usual caption back for
        // tests that follow.
        RootCaption = "Test Computer";
        // The window is the parent and deletes the tree; the plain pointer owns nothing.
        tree = new TQNDirectoryTree(drives, &window);
        window.resize(400, 400);
        tree->resize(300, 300);
    }
    ~DirectoryTree() override { RootCaption = "My Computer"; }

    QTreeWidgetItem* Root() const { return tree->RootNode(); }
    QTreeWidgetItem* Drive() const { return Root()->child(0); }
    // Expanding a node that is already expanded reads nothing again, so this may be called
    // repeatedly within a test.
    QTreeWidgetItem* ExpandedDrive() const
    {
        tree->expandItem(Drive());
        return Drive();
    }
    // Returns void because ASSERT_TRUE leaves the function with a plain return; a failure here
    // ends only this helper, not the test that called it.
    void Show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Members are destroyed in reverse order: the window goes first and takes the tree with it,
    // while the drive list and the folder that the tree uses still exist.
    TempDir dir;
    FakeDrives drives;
    QWidget window;
    TQNDirectoryTree* tree = nullptr;
};

TEST_F(DirectoryTree, RootListsTheDrivesOnceAtOnce)
{
    ASSERT_NE(Root(), nullptr);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(Root()->text(0), "Test Computer");
    EXPECT_TRUE(Root()->isExpanded());
    EXPECT_FALSE(tree->rootIsDecorated());
    EXPECT_EQ(drives.calls, 1);
    // A node's text is the mount point, a space and the caption; with an empty caption the mount
    // point stands alone, without a trailing space.
    EXPECT_EQ(Texts(Root()), (Names{dir.Path() + " [test]", "/media/nowhere-usb", "/ [root]"}));
    EXPECT_EQ(Image(Root()), TQNDirectoryTree::SystemImage);
    EXPECT_EQ(Image(Root(), TQNDirectoryTree::SelectedImageRole), TQNDirectoryTree::SystemImage);

    // The removable drive uses one of the fixed images, whatever icon name its drive entry
    // carries.
    QTreeWidgetItem* removable = Root()->child(1);
    EXPECT_EQ(Image(removable), TQNDirectoryTree::FloppyImage);
    EXPECT_EQ(Image(removable, TQNDirectoryTree::SelectedImageRole), TQNDirectoryTree::FloppyImage);
    // Other drives get an image of their own after the fixed six.
    const int first = Image(Root()->child(0)), second = Image(Root()->child(2));
    EXPECT_GE(first, TQNDirectoryTree::DriveImages);
    EXPECT_NE(first, second);
    EXPECT_EQ(Image(Root()->child(2), TQNDirectoryTree::SelectedImageRole), second);
    EXPECT_LT(size_t(second), tree->Images().size());
    // An icon the theme lacks falls back to the folder.
    EXPECT_EQ(tree->Images()[size_t(second)].cacheKey(),
              tree->Images()[TQNDirectoryTree::ClosedFolderImage].cacheKey());
    // Null icons all share the cache key 0, so without this check the comparison above could pass
    // with no picture at all.
    EXPECT_FALSE(tree->Images()[TQNDirectoryTree::ClosedFolderImage].isNull());
    for (int i = 0; i < Root()->childCount(); ++i) {
        EXPECT_EQ(Root()->child(i)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        EXPECT_EQ(Root()->child(i)->childCount(), 0);  // nothing read before it expands
        EXPECT_FALSE(Root()->child(i)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(DirectoryTree, RootIsMadeWhenTheTreeFirstGetsAParent)
{
    RootCaption = "Later Caption";
    // Lives on the stack although the window becomes its parent: it is destroyed before the window
    // and takes itself off the window's child list, so it is not deleted twice.
    TQNDirectoryTree orphan(drives);
    EXPECT_EQ(orphan.RootNode(), nullptr);
    EXPECT_EQ(orphan.topLevelItemCount(), 0);
    orphan.setParent(&window);
    ASSERT_NE(orphan.RootNode(), nullptr);
    EXPECT_EQ(orphan.RootNode()->text(0), "Later Caption");
    EXPECT_EQ(orphan.RootNode()->childCount(), 3);
    // Losing the parent and getting it back must neither add a second root nor ask for the drives
    // again.
    orphan.setParent(nullptr);
    orphan.setParent(&window);
    EXPECT_EQ(orphan.topLevelItemCount(), 1);
    EXPECT_EQ(drives.calls, 2);  // once for the fixture's tree, once for this one
}

TEST_F(DirectoryTree, FoldersThenPlaylistsEachSortedWithoutCase)
{
    // Sorted with case, Beta and Zulu would come before alpha. Folders and playlists are sorted
    // apart, so apple.QNL follows Zulu. The .QNL ending counts in either case, and song.wav is
    // left out.
    QTreeWidgetItem* drive = ExpandedDrive();
    // Hidden and dot entries never show; a playlist without write or read permission does.
    EXPECT_EQ(Texts(drive), (Names{"alpha", "Beta", "gamma", "Zulu", "apple.QNL", "Mango.qnl", "noread.qnl",
                                   "readonly.qnl"}));
    for (const char* folder : {"alpha", "Beta", "gamma", "Zulu"}) {
        QTreeWidgetItem* node = Child(drive, folder);
        EXPECT_EQ(Image(node), TQNDirectoryTree::ClosedFolderImage) << folder;
        EXPECT_EQ(Image(node, TQNDirectoryTree::SelectedImageRole), TQNDirectoryTree::OpenedFolderImage);
    }
    for (const char* playlist : {"apple.QNL", "Mango.qnl"}) {
        QTreeWidgetItem* node = Child(drive, playlist);
        ASSERT_NE(node, nullptr) << playlist;
        EXPECT_EQ(Image(node), TQNDirectoryTree::PlaylistImage) << playlist;
        EXPECT_EQ(Image(node, TQNDirectoryTree::SelectedImageRole), TQNDirectoryTree::HotPlaylistImage);
        EXPECT_NE(node->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    }
}

TEST_F(DirectoryTree, ExpandButtonOnlyForListedSubfolders)
{
    QTreeWidgetItem* drive = ExpandedDrive();
    ASSERT_NE(Child(drive, "Beta"), nullptr);
    EXPECT_EQ(Child(drive, "Beta")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    for (const char* folder : {"alpha", "gamma", "Zulu"}) {
        ASSERT_NE(Child(drive, folder), nullptr) << folder;
        EXPECT_EQ(Child(drive, folder)->childIndicatorPolicy(),
                  QTreeWidgetItem::DontShowIndicatorWhenChildless)
            << folder;
    }

    // Whether a folder has a button is settled when its parent is read, one level ahead: x already
    // shows one here, although its own child has not been listed.
    QTreeWidgetItem* beta = Child(drive, "Beta");
    tree->expandItem(beta);
    ASSERT_EQ(Texts(beta), Names{"x"});
    EXPECT_EQ(beta->child(0)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(DirectoryTree, EmptyOrUnreadableDriveShowsNoChildrenButKeepsItsButton)
{
    // A drive keeps its button even with nothing to list, unlike a plain folder, so it can be
    // expanded again later.
    QTreeWidgetItem* removable = Root()->child(1);
    tree->expandItem(removable);
    EXPECT_EQ(removable->childCount(), 0);
    EXPECT_EQ(removable->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
}

TEST_F(DirectoryTree, CollapseDropsChildrenAndExpandReadsAfresh)
{
    QTreeWidgetItem* drive = ExpandedDrive();
    ASSERT_NE(Child(drive, "Beta"), nullptr);
    tree->expandItem(Child(drive, "Beta"));
    ASSERT_EQ(Child(drive, "Beta")->childCount(), 1);
    // Puts the current node two levels below the drive, so that collapsing the drive takes it
    // away.
    tree->setCurrentItem(Child(drive, "Beta")->child(0));

    fs::create_directories(dir.File("Delta/sub"));
    dir.Write("new.qnl", "");
    fs::remove_all(dir.File("Zulu"));
    fs::remove(dir.File("Mango.qnl"));
    // Four folders and four playlists, as before the changes on disk.
    EXPECT_EQ(Texts(drive).size(), 8u);  // nothing changes while it stays expanded

    tree->collapseItem(drive);
    EXPECT_FALSE(drive->isExpanded());
    EXPECT_EQ(drive->childCount(), 0);
    EXPECT_EQ(drive->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    // The current node was under the collapsed one: the drive takes its place.
    EXPECT_EQ(tree->currentItem(), drive);

    // Nodes from before the collapse are gone, so children have to be looked up again. The count
    // is 8 once more, two removed and two added, so only the names show that the disk was read
    // anew.
    tree->expandItem(drive);
    EXPECT_EQ(Texts(drive), (Names{"alpha", "Beta", "Delta", "gamma", "apple.QNL", "new.qnl", "noread.qnl",
                                   "readonly.qnl"}));
    ASSERT_NE(Child(drive, "Delta"), nullptr);
    EXPECT_EQ(Child(drive, "Delta")->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(Child(drive, "Beta")->childCount(), 0);
}

TEST_F(DirectoryTree, RootNeverCollapses)
{
    // Key and mouse input need a window on screen, with focus and laid-out rows.
    Show();
    QSignalSpy collapsed(tree, &QTreeWidget::itemCollapsed);
    tree->collapseItem(Root());
    tree->collapse(tree->indexFromItem(Root()));
    tree->collapseAll();
    EXPECT_TRUE(Root()->isExpanded());

    tree->setFocus();
    tree->setCurrentItem(Root());
    QTest::keyClick(tree, Qt::Key_Left);
    QTest::keyClick(tree, Qt::Key_Minus);
    EXPECT_TRUE(Root()->isExpanded());

    QSignalSpy doubleClicked(tree, &QTreeWidget::itemDoubleClicked);
    const QPoint centre = tree->visualItemRect(Root()).center();
    // The view takes a double click only on the item that was pressed before it, so a plain click
    // comes first.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(doubleClicked.count(), 1);  // the double click still reaches its handlers
    EXPECT_TRUE(Root()->isExpanded());
    // Counted before the base-class call below, which is only required to leave the root expanded,
    // not to be silent.
    EXPECT_EQ(collapsed.count(), 0);
    EXPECT_EQ(Root()->childCount(), 3);

    // Even through the base class the root comes back expanded.
    static_cast<QTreeWidget*>(tree)->collapseItem(Root());
    EXPECT_TRUE(Root()->isExpanded());
    EXPECT_EQ(Root()->childCount(), 3);
}

TEST_F(DirectoryTree, OtherNodesCollapseByKeyAndDoubleClick)
{
    Show();
    QTreeWidgetItem* drive = ExpandedDrive();
    tree->setFocus();
    tree->setCurrentItem(drive);
    QTest::keyClick(tree, Qt::Key_Left);
    EXPECT_FALSE(drive->isExpanded());
    EXPECT_EQ(drive->childCount(), 0);
    const QPoint centre = tree->visualItemRect(drive).center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_TRUE(drive->isExpanded());
    // All eight entries are back, because the double click expanded the node and so read the
    // folder again.
    EXPECT_EQ(drive->childCount(), 8);
}

TEST_F(DirectoryTree, SelectedPathOfEachKindOfNode)
{
    EXPECT_EQ(tree->SelectedPath(), "");
    tree->setCurrentItem(Root());
    EXPECT_EQ(tree->SelectedPath(), "");
    EXPECT_EQ(tree->NodePath(Root()), "");
    EXPECT_EQ(tree->NodePath(nullptr), "");

    // Must exist before the drive is expanded, or the listing would miss it.
    fs::create_directories(dir.File("caf\xe9"));  // Latin-1, not UTF-8
    QTreeWidgetItem* drive = ExpandedDrive();
    // The two paths differ in the closing slash. NodePath ends every node here with one, even a
    // playlist, while SelectedPath does so only for drives. The drive "/" already ends in a slash
    // and does not get a second.
    const struct {
        QTreeWidgetItem* node;
        std::string selected, nodePath;
    } cases[] = {
        {drive, dir.Path() + "/", dir.Path() + "/"},
        {Root()->child(1), "/media/nowhere-usb/", "/media/nowhere-usb/"},
        {Root()->child(2), "/", "/"},
        {Child(drive, "Beta"), dir.Path() + "/Beta", dir.Path() + "/Beta/"},
        {Child(drive, "Mango.qnl"), dir.Path() + "/Mango.qnl", dir.Path() + "/Mango.qnl/"},
        // Shown decoded, but the path keeps the bytes the file system gave.
        {Child(drive, QString::fromUtf8("caf\xc3\xa9")), dir.Path() + "/caf\xe9",
         dir.Path() + "/caf\xe9/"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.node, nullptr) << c.selected;
        tree->setCurrentItem(c.node);
        EXPECT_EQ(tree->SelectedPath(), c.selected);
        EXPECT_EQ(tree->NodePath(c.node), c.nodePath);
    }
    QTreeWidgetItem* beta = Child(drive, "Beta");
    tree->expandItem(beta);
    ASSERT_EQ(beta->childCount(), 1);
    tree->setCurrentItem(beta->child(0));
    EXPECT_EQ(tree->SelectedPath(), dir.Path() + "/Beta/x");
}

TEST_F(DirectoryTree, SelectedNodeShowsItsSelectedImage)
{
    QTreeWidgetItem* drive = ExpandedDrive();
    QTreeWidgetItem* mango = Child(drive, "Mango.qnl");
    ASSERT_NE(mango, nullptr);
    // QIcon has no equality operator, so the icons are compared by cache key, which copies of one
    // icon share.
    const auto& images = tree->Images();
    tree->setCurrentItem(mango);
    EXPECT_EQ(mango->icon(0).cacheKey(), images[TQNDirectoryTree::HotPlaylistImage].cacheKey());
    tree->setCurrentItem(Child(drive, "Beta"));
    EXPECT_EQ(mango->icon(0).cacheKey(), images[TQNDirectoryTree::PlaylistImage].cacheKey());
    EXPECT_EQ(Child(drive, "Beta")->icon(0).cacheKey(),
              images[TQNDirectoryTree::OpenedFolderImage].cacheKey());
}

TEST_F(DirectoryTree, LabelShowsTheMinimizedPathBeforeChangeFires)
{
    auto* label = new QLabel(&window);
    // Too narrow for the whole path, which forces the shortening that is checked below.
    label->setFixedWidth(120);
    label->setText("stale");
    tree->SetDirLabel(label);
    EXPECT_EQ(tree->DirLabel(), label);
    EXPECT_EQ(label->text(), "");  // refreshed at once: nothing selected

    std::vector<std::pair<QTreeWidgetItem*, QString>> changes;
    // Stores the label's text at the moment the signal fires; a label updated only afterwards
    // would leave the old text here.
    QObject::connect(tree, &TQNDirectoryTree::Change, [&](QTreeWidgetItem* node) {
        changes.emplace_back(node, label->text());
    });
    QTreeWidgetItem* drive = ExpandedDrive();
    QTreeWidgetItem* beta = Child(drive, "Beta");
    ASSERT_NE(beta, nullptr);
    tree->setCurrentItem(beta);
    const QString full = DisplayText(dir.Path() + "/Beta");
    const QString expected = MinimizeName(full, QFontMetrics(label->font()), label->contentsRect().width());
    // One change only: expanding the drive does not select anything and so does not fire.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, beta);
    EXPECT_EQ(changes[0].second, expected);
    // Proves that the text really was shortened; otherwise the comparison above would also hold
    // for an untouched path.
    EXPECT_NE(expected, full);
    EXPECT_TRUE(expected.endsWith("/Beta"));

    tree->setCurrentItem(Root());
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[1].first, Root());
    EXPECT_EQ(changes[1].second, "");

    // A wider label shows more of the path.
    label->setFixedWidth(2000);
    tree->setCurrentItem(beta);
    EXPECT_EQ(label->text(), full);

    delete label;
    EXPECT_EQ(tree->DirLabel(), nullptr);
    tree->setCurrentItem(drive);  // no label to update any more
    EXPECT_EQ(changes.back().first, drive);
}

TEST_F(DirectoryTree, VisibleLabelDestroyedBeforeTheTreeIsLetGo)
{
    // A shown label sends its hide event to the tree's filter from inside its destructor,
    // when it is no longer a QLabel; the filter must not treat it as one.
    auto* label = new QLabel(&window);
    tree->SetDirLabel(label);
    // The label was added before this, so it becomes visible along with the window; a child added
    // to a window already shown stays hidden.
    Show();
    ASSERT_TRUE(label->isVisible());
    delete label;
    EXPECT_EQ(tree->DirLabel(), nullptr);
    tree->setCurrentItem(Drive());
    EXPECT_EQ(tree->SelectedPath(), dir.Path() + "/");
}

TEST_F(DirectoryTree, LabelShowsTagLikeFolderNamesAsTheyStand)
{
    dir.Write("<b>bold/a.qnl", "");
    auto* label = new QLabel(&window);
    // Wide enough that the path is not shortened, so the tag stays in the text.
    label->setFixedWidth(2000);
    tree->SetDirLabel(label);
    QTreeWidgetItem* bold = Child(ExpandedDrive(), "<b>bold");
    ASSERT_NE(bold, nullptr);
    tree->setCurrentItem(bold);
    EXPECT_EQ(label->text(), DisplayText(dir.Path() + "/<b>bold"));
    // Drawn as markup the tag would vanish: the label must look as plain text does.
    QLabel plain(label->text(), &window);
    // A label's default format guesses from the text whether it is markup. Equal text() would not
    // reveal that, so the drawn pictures are compared.
    plain.setTextFormat(Qt::PlainText);
    plain.setFixedWidth(2000);
    EXPECT_EQ(label->grab().toImage(), plain.grab().toImage());
    delete label;
}

} // namespace

TEST_F(DirectoryTree, ADriveWithoutCaptionShowsItsMountPointAlone)
{
    // The fixture's tree has already read its list and keeps it; the second tree reads this one.
    // Empty brackets count as no caption.
    drives.drives = {
        {"/", DriveKind::Fixed, "[]", "drive-harddisk"},
        {"/srv", DriveKind::Ram, "", "drive-harddisk"},
        {"/data", DriveKind::Fixed, "[data]", "drive-harddisk"},
    };
    TQNDirectoryTree other(drives, &window);
    EXPECT_EQ(Texts(other.RootNode()), (Names{"/", "/srv", "/data [data]"}));
}

TEST_F(DirectoryTree, DeepNamesStayWholeAndTheTreeScrollsSideways)
{
    // Placed four levels down, so that indentation adds to a text already too wide for the tree.
    const std::string deepName = "a-rather-long-folder-name-that-is-wider-than-the-tree-itself";
    fs::create_directories(dir.File("one/two/three/" + deepName + "/inside"));
    Show();
    QTreeWidgetItem* node = ExpandedDrive();
    for (const char* name : {"one", "two", "three"}) {
        node = Child(node, name);
        ASSERT_NE(node, nullptr) << name;
        tree->expandItem(node);
    }
    QTreeWidgetItem* deep = Child(node, QString::fromStdString(deepName));
    ASSERT_NE(deep, nullptr);
    tree->scrollToItem(deep);
    // Lets pending layout and column sizing finish before anything is measured.
    QApplication::processEvents();

    const int textWidth = tree->fontMetrics().horizontalAdvance(deep->text(0));
    // The rectangle is relative to the viewport and shifts when the view scrolls sideways, so the
    // scroll value is added back below to get the position within the column.
    const QRect rect = tree->visualItemRect(deep);
    // The column holds the whole text behind the indentation and icon.
    EXPECT_GE(tree->columnWidth(0), rect.left() + tree->horizontalScrollBar()->value() +
                                        tree->iconSize().width() + textWidth);
    // The column has to exceed the viewport, or there would be nothing to scroll and the name
    // would be cut off.
    EXPECT_GT(tree->columnWidth(0), tree->viewport()->width());
    EXPECT_GT(tree->horizontalScrollBar()->maximum(), 0);

    // Folded away, the long name no longer sets the width.
    tree->collapseItem(Child(ExpandedDrive(), "one"));
    QApplication::processEvents();
    EXPECT_LT(tree->columnWidth(0), textWidth);
}
