#pragma once
#include <QIcon>
#include <QPointer>
#include <QTreeWidget>

#include <string>
#include <vector>

class Drives;
class QLabel;

// The computer as one root node, its drives under it, and under each drive its folders and
// playlist files (*.qnl, and the M3U, PLS and XSPF lists of other programs). A node's children
// are read when it expands and dropped when it collapses, so every expansion shows the disk as
// it is. The root never collapses.
class TQNDirectoryTree : public QTreeWidget {
    Q_OBJECT

public:
    // Fixed positions in Images(): the drives' own icons follow from DriveImages on.
    enum Image {
        ClosedFolderImage = 0,
        OpenedFolderImage = 1,
        PlaylistImage = 2,
        HotPlaylistImage = 3,
        SystemImage = 4,
        FloppyImage = 5,
        DriveImages = 6,
    };
    enum Role {
        BytesRole = Qt::UserRole,      // QByteArray: a drive's mount point, else the name
        KindRole,                      // int: a NodeKind
        ImageRole,                     // int: index into Images()
        SelectedImageRole,             // int: index into Images() while the node is current
    };
    enum NodeKind { KindRoot, KindDrive, KindFolder, KindPlaylist };

    // A ScanFolder result: 0 folder without listed subfolders, 1 folder with some, 2 playlist.
    struct ScanEntry {
        std::string name;
        int mark = 0;
    };

    explicit TQNDirectoryTree(Drives& drives, QWidget* parent = nullptr);
    ~TQNDirectoryTree() override;

    void SetDirLabel(QLabel* label);
    QLabel* DirLabel() const;

    // The selected node's path: empty for the root or no selection; a drive gives its mount
    // point with a trailing "/", a folder or playlist file its path without one.
    std::string SelectedPath() const;
    // The node's path as the scans use it: drives and folders end with "/", and so does a
    // playlist file; empty for the root or no node.
    std::string NodePath(QTreeWidgetItem* node) const;
    void UpdateDirLabel();

    QTreeWidgetItem* RootNode() const;  // none until the tree first has a parent or is shown
    const std::vector<QIcon>& Images() const;

    // The entries of folder (ending with "/") that match mask and attrMask, sorted; names
    // starting with "." are left out.
    static std::vector<ScanEntry> ScanFolder(const std::string& folder, const std::string& mask,
                                             int attrMask);
    // The subfolders of folder followed by its playlist files, ours and other programs'.
    static std::vector<ScanEntry> ListFolder(const std::string& folder);

public slots:
    // These leave the root expanded; every other node behaves as in QTreeWidget.
    void collapseItem(const QTreeWidgetItem* item);
    void collapse(const QModelIndex& index);
    void collapseAll();

signals:
    // After every change of the current node, once the label shows the new path.
    void Change(QTreeWidgetItem* node);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void MakeRoot();
    void ListDrives();
    void NodeExpanded(QTreeWidgetItem* node);
    void NodeCollapsed(QTreeWidgetItem* node);
    void CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const QString& text, const QByteArray& bytes,
                             NodeKind kind, int image, int selectedImage, bool hasChildren);
    void ShowImage(QTreeWidgetItem* node, bool selected);

    Drives& drives_;
    QPointer<QLabel> dirLabel_;
    QTreeWidgetItem* root_ = nullptr;
    bool drivesListed_ = false;
    std::vector<QIcon> images_;
};
