#pragma once

#include <QString>

/** The program's name, as its title, its announcements and its advertisement show it. */
inline const QString kProgramName = QStringLiteral("tunzel by morvo");

/** The panel's window title, as the desktop and the window tree show it, and the tray icon's name. */
inline const QString kWindowTitle = QStringLiteral("tunzel");

/** The title in the files view and in the commands view. */
inline const QString kFilesTitle = kProgramName + QStringLiteral(": viewing mp3s");
inline const QString kCommandsTitle = kProgramName + QStringLiteral(": viewing c-coms");
