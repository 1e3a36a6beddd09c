#pragma once
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QListWidget;
class QTreeWidgetItem;
class TQNDirectoryTree;

// Loads resources/Quinlet.msg of the source tree.
void LoadSourceCatalogue();

// The texts a list box shows, and its selected rows in ascending order.
QStringList Rows(const QListWidget* box);
std::vector<int> SelectedRows(const QListWidget* box);
// Selects rows as the user does: a click on the first, Ctrl+clicks on the others.
void ClickRows(QListWidget* box, const std::vector<int>& rows);

// The tree's node for the test drive, and a child of it by its text (the drive is read
// afresh).
QTreeWidgetItem* DriveNode(TQNDirectoryTree* tree);
QTreeWidgetItem* DriveChild(TQNDirectoryTree* tree, const QString& text);

// Replaces the handler-error box for the lifetime of the object and records the texts.
class HandlerErrors {
public:
    HandlerErrors();
    ~HandlerErrors();
    QStringList texts;

private:
    std::function<void(const QString&)> saved_;
};
