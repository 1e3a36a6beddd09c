/*
 * Helpers that let tests read and click list boxes and reach nodes of the directory tree, and that
 * load the message catalogue. DriveNode() opens the tree's root and gives its first child, below
 * which DriveChild() then searches.
 */
#include "support/EditorTestSupport.h"

#include "core/Guard.h"
#include "core/InitUnit.h"
#include "dirtree/DirectoryTree.h"

#include <QListWidget>
#include <QTest>

#include <filesystem>

void LoadSourceCatalogue()
{
    // The four steps lead to tests/gui/support, tests/gui, tests and then the root of the source
    // tree.
    const auto source = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path()
                            .parent_path();
    LoadCatalogueFrom((source / "resources" / "Quinlet.msg").string());
}

QStringList Rows(const QListWidget* box)
{
    QStringList rows;
    for (int i = 0; i < box->count(); ++i)
        rows << box->item(i)->text();
    return rows;
}

std::vector<int> SelectedRows(const QListWidget* box)
{
    std::vector<int> rows;
    for (int i = 0; i < box->count(); ++i)
        if (box->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

void ClickRows(QListWidget* box, const std::vector<int>& rows)
{
    bool first = true;
    for (int row : rows) {
        const QPoint point = box->visualItemRect(box->item(row)).center();
        // A plain click replaces the selection, so only the first row gets one; Ctrl+click then
        // adds the others to it.
        QTest::mouseClick(box->viewport(), Qt::LeftButton,
                          first ? Qt::NoModifier : Qt::ControlModifier, point);
        first = false;
    }
}

QTreeWidgetItem* DriveNode(TQNDirectoryTree* tree)
{
    QTreeWidgetItem* root = tree->topLevelItem(0);
    if (!root)
        return nullptr;
    if (!root->isExpanded())
        root->setExpanded(true);
    // Null also when the expanded root has no children, which DriveChild() passes on.
    return root->childCount() > 0 ? root->child(0) : nullptr;
}

QTreeWidgetItem* DriveChild(TQNDirectoryTree* tree, const QString& text)
{
    QTreeWidgetItem* drive = DriveNode(tree);
    if (!drive)
        return nullptr;
    // The tree reads a node's children when it expands, so collapse first to see new files.
    drive->setExpanded(false);
    drive->setExpanded(true);
    for (int i = 0; i < drive->childCount(); ++i)
        if (drive->child(i)->text(0) == text)
            return drive->child(i);
    return nullptr;
}
