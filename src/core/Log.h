#pragma once
#include <QLoggingCategory>

// Failures that are not shown to the user. Quiet by default; QT_LOGGING_RULES="quinlet.*=true"
// prints them all, "quinlet.media=true" one category.
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
Q_DECLARE_LOGGING_CATEGORY(lcSound)
Q_DECLARE_LOGGING_CATEGORY(lcHotKeys)
Q_DECLARE_LOGGING_CATEGORY(lcTray)
Q_DECLARE_LOGGING_CATEGORY(lcHandOff)
Q_DECLARE_LOGGING_CATEGORY(lcFileTypes)
Q_DECLARE_LOGGING_CATEGORY(lcLengths)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
