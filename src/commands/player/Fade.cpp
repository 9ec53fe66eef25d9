/*
 * Sets, saves and reports the crossfade length. The startup restore and the command share one
 * parser, so saved text must pass the same check as typed text. An accepted value goes to the
 * player, then to the settings, then into the reply; without an argument the reply comes from the
 * player, not the store.
 */
#include "commands/player/Fade.h"

#include "commands/library/Directory.h"
#include "commands/player/Level.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "system/settings/Settings.h"
#include "text/Numbers.h"

#include <cmath>
#include <optional>

namespace {

const QString kFade = QStringLiteral("fade");
const QString kOff = QStringLiteral("off");
const QString kInvalidValue = QStringLiteral("invalid value");

/** The fade in whole seconds that `text` names, when it is a number from 0 to kLongestFade. */
std::optional<int> FadeSeconds(const QString& text)
{
  const std::optional<double> value = ParseNumber(text);
  // The range is checked before rounding, so 12.3 is refused although it is nearest to 12. The
  // negated comparison also refuses NaN.
  if (!value || !(*value >= 0.0) || *value > kLongestFade)
    return std::nullopt;
  return static_cast<int>(RoundHalfEven(*value));
}

void SayFade(int seconds)
{
  Reply(kFade + ReplySeparator + (seconds == 0 ? kOff : QString::number(seconds) + QStringLiteral(" s")));
}

} // namespace

void RestoreFade(Form1& form)
{
  const std::optional<int> seconds = FadeSeconds(form.settings.GetSetting(kSettingsApp, kPlayerSection, kFadeKey));
  // Saved text that fails the check turns the crossfade off without an error line.
  form.MediaPlayer1.SetFade(seconds.value_or(0));
}

namespace commands {

void FadeOrShow(Form1& form, const QString& argument)
{
  if (argument.isEmpty()) {
    SayFade(static_cast<int>(std::lround(form.MediaPlayer1.Fade())));
    return;
  }
  const std::optional<int> seconds = FadeSeconds(argument);
  if (!seconds) {
    ErrorReply(kInvalidValue);
    return;
  }
  form.MediaPlayer1.SetFade(*seconds);
  form.settings.SaveSetting(kSettingsApp, kPlayerSection, kFadeKey, QString::number(*seconds));
  SayFade(*seconds);
}

} // namespace commands
