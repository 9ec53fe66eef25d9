#pragma once

#include <QString>

class Form1;

/** Where the leveling is saved: "on" or "off" (off when never saved). */
inline const QString kPlayerSection = QStringLiteral("player");
inline const QString kLevelKey = QStringLiteral("level");

/** Gives the player the saved leveling; called by the startup. */
void RestoreLevel(Form1& form);

namespace commands {

/** ".level on": loudness matching on, saved. */
void LevelOn(Form1& form, const QString& argument);
/** ".level off": loudness matching off, saved. */
void LevelOff(Form1& form, const QString& argument);
/** ".level": whether it is on and, when on, the playing song's measured loudness and gain. */
void LevelShow(Form1& form, const QString& argument);

} // namespace commands
