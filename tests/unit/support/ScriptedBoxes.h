#pragma once
#include "core/MessageBoxes.h"

#include <QStringList>

#include <deque>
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
    // Recorded as a critical box (its buttons in choices) and answered from retries.
    bool AskRetry(QWidget* parent, const QString& caption, const QString& text, const QString& retry,
                  const QString& giveUp) override;
    // Recorded as Show records it, and its text in told as well.
    void Tell(BoxKind kind, QWidget* parent, const QString& caption, const QString& text) override;

    QStringList captions;
    QStringList texts;
    std::vector<BoxKind> kinds;
    std::vector<QWidget*> parents;
    // The two buttons of each AskRetry box, as "retry|giveUp".
    QStringList choices;
    // The texts of the boxes that did not wait (Tell).
    QStringList told;
    // The answers to AskRetry boxes in turn (true: try again); when none is left, give up.
    std::deque<bool> retries;
    // Runs for each box after it is recorded, when set.
    std::function<void(const QString& caption, const QString& text)> onShow;

private:
    MessageBoxes* saved_;
};
