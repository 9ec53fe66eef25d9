/*
 * Switches loudness leveling, saves the choice and reports it. Both switch commands run through
 * one helper that sets the player, stores the word and replies. The report asks the player for its
 * state and never reads the store.
 */
#include "commands/player/Level.h"

#include "commands/library/Directory.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "system/settings/Settings.h"

#include <optional>

namespace {

const QString kLevel = QStringLiteral("level");
const QString kOn = QStringLiteral("on");
const QString kOff = QStringLiteral("off");
const QString kMeasuring = QStringLiteral("measuring");

void SetLevel(Form1& form, bool on)
{
  form.MediaPlayer1.SetLeveling(on);
  form.settings.SaveSetting(kSettingsApp, kPlayerSection, kLevelKey, on ? kOn : kOff);
  Reply(kLevel + ReplySeparator + (on ? kOn : kOff));
}

/** A number of decibels with one decimal and its sign: "-6.8", "+3.0". */
QString Decibels(double value)
{
  const QString text = QString::number(value, 'f', 1);
  // The sign follows the rounded text: 0.05 gives "+0.1", while 0.04 gives "0.0" without a plus,
  // and -0.04, printed as "-0.0", loses its minus.
  return value >= 0.05 ? u'+' + text : (text == u"-0.0" ? QStringLiteral("0.0") : text);
}

} // namespace

void RestoreLevel(Form1& form)
{
  // Only the exact text "on" enables leveling; anything else leaves it off.
  form.MediaPlayer1.SetLeveling(form.settings.GetSetting(kSettingsApp, kPlayerSection, kLevelKey) == kOn);
}

namespace commands {

void LevelOn(Form1& form, const QString&) { SetLevel(form, true); }

void LevelOff(Form1& form, const QString&) { SetLevel(form, false); }

void LevelShow(Form1& form, const QString&)
{
  const MediaPlayer& player = form.MediaPlayer1;
  if (!player.Leveling()) {
    Reply(kLevel + ReplySeparator + kOff);
    return;
  }
  QString text = kLevel + ReplySeparator + kOn;
  // A stopped player gets the bare "on" line. Otherwise figures follow, or "measuring" while the
  // player has no level to give.
  if (player.PlayState() != MediaPlayer::kStopped) {
    const std::optional<SongLevel> level = player.Level();
    text += QStringLiteral(" \u00B7 ") + (level ? QString::number(level->lufs, 'f', 1) + QStringLiteral(" LUFS, ") +
                                                      Decibels(level->gainDb) + QStringLiteral(" dB")
                                                : kMeasuring);
  }
  Reply(text);
}

} // namespace commands
