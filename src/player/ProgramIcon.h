#pragma once
#include <QIcon>

// The pixel sizes the program icon is drawn at, as the icon theme wants them.
inline constexpr int ProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The program icon with every drawn size, so that a window manager, a task bar or a switcher
// picks the sharp one rather than scaling the 32-pixel image. One icon for the program's run;
// a size is read when it is first asked for.
QIcon ProgramIcon();
