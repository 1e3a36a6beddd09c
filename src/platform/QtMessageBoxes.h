#pragma once
#include "core/MessageBoxes.h"

// The desktop's own message boxes, modal to their window; a notice is not modal.
class QtMessageBoxes final : public MessageBoxes {
public:
    void Show(BoxKind kind, QWidget* parent, const QString& caption, const QString& text) override;
    bool AskRetry(QWidget* parent, const QString& caption, const QString& text, const QString& retry,
                  const QString& giveUp) override;
    void Tell(BoxKind kind, QWidget* parent, const QString& caption, const QString& text) override;
};
