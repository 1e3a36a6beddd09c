#include "core/Log.h"

// QtCriticalMsg as the default level keeps warnings and debug lines out of a user's terminal
// unless a rule asks for them.
Q_LOGGING_CATEGORY(lcStore, "quinlet.store", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcMedia, "quinlet.media", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcSound, "quinlet.sound", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcHotKeys, "quinlet.hotkeys", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcTray, "quinlet.tray", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcHandOff, "quinlet.handoff", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcFileTypes, "quinlet.filetypes", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcLengths, "quinlet.lengths", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcUi, "quinlet.ui", QtCriticalMsg)
