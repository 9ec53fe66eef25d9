#pragma once

#include <QString>

class Form1;

/** Where the crossfade is saved, in whole seconds ("0" or never saved: none). */
inline const QString kFadeKey = QStringLiteral("fade");
/** The longest crossfade, in seconds. */
constexpr int kLongestFade = 12;

/** Gives the player the saved crossfade; called by the startup. */
void RestoreFade(Form1& form);

namespace commands {

/**
 * ".fade N": crossfades the queue's songs over N seconds (0 to 12, 0: a gapless join), saved;
 * ".fade" alone says the setting.
 */
void FadeOrShow(Form1& form, const QString& argument);

} // namespace commands
