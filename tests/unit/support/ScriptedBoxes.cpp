/*
 * Puts itself in place of the current message boxes on construction and puts the former ones back
 * on destruction, so nested instances must end in reverse order. Tell and AskRetry both record
 * through Show.
 */
#include "support/ScriptedBoxes.h"

ScriptedBoxes::ScriptedBoxes() : saved_(SetMessageBoxes(this)) {}

ScriptedBoxes::~ScriptedBoxes() { SetMessageBoxes(saved_); }

void ScriptedBoxes::Show(BoxKind kind, QWidget* parent, const QString& caption,
                         const QString& text)
{
    kinds.push_back(kind);
    parents.push_back(parent);
    captions << caption;
    texts << text;
    if (onShow)
        onShow(caption, text);
}

void ScriptedBoxes::Tell(BoxKind kind, QWidget* parent, const QString& caption,
                         const QString& text)
{
    told << text;
    Show(kind, parent, caption, text);
}

bool ScriptedBoxes::AskRetry(QWidget* parent, const QString& caption, const QString& text,
                             const QString& retry, const QString& giveUp)
{
    choices << retry + "|" + giveUp;
    Show(BoxKind::Critical, parent, caption, text);
    // Looked at after Show, so an onShow hook can still queue the answer to this very box.
    if (retries.empty())
        return false;
    const bool again = retries.front();
    retries.pop_front();
    return again;
}
