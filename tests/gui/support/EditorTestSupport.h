#pragma once
#include "support/ScriptedBoxes.h"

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

// Replaces the message boxes (handler errors among them) while it lives and records the texts.
using HandlerErrors = ScriptedBoxes;
