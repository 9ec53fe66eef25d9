#pragma once

#include <QIcon>

/**
 * tunzel's icon, drawn from the picture that the desktop's menu entry shows (tunzel.svg, built into
 * the program) at the sizes that title bars, taskbars and window switchers ask for.
 */
QIcon ProgramIcon();
