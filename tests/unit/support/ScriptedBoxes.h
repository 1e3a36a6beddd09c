#pragma once
#include "core/MessageBoxes.h"

#include <QStringList>

#include <functional>
#include <vector>

// Stands in for the desktop's message boxes while it lives: every box is recorded and
// answered with its one button at once.
class ScriptedBoxes : public MessageBoxes {
public:
    ScriptedBoxes();
    ~ScriptedBoxes() override;
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    void Show(BoxKind kind, QWidget* parent, const QString& caption, const QString& text) override;

    QStringList captions;
    QStringList texts;
    std::vector<BoxKind> kinds;
    std::vector<QWidget*> parents;
    // Runs for each box after it is recorded, when set.
    std::function<void(const QString& caption, const QString& text)> onShow;

private:
    MessageBoxes* saved_;
};
