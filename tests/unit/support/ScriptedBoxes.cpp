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
