#include "commands/player/Transport.h"

#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "text/Numbers.h"
#include "text/TimeText.h"

#include <cstdint>
#include <optional>

namespace {

const QString kStopped = QStringLiteral("player stopped");
const QString kNoSongToPause = QStringLiteral("no song to pause");
const QString kPaused = QStringLiteral("player paused");
const QString kNoSongToResume = QStringLiteral("no song to resume");
const QString kResumed = QStringLiteral("player resumed");
const QString kInvalidValue = QStringLiteral("invalid value");
const QString kVolumeSet = QStringLiteral("volume set to");
const QString kMuted = QStringLiteral("sound muted");
const QString kUnmuted = QStringLiteral("sound unmuted");
const QString kBalance = QStringLiteral("balance");
const QString kLeftSpeaker = QStringLiteral("left speaker");
const QString kRightSpeaker = QStringLiteral("right speaker");
const QString kMiddle = QStringLiteral("middle");
const QString kInvalidJump = QStringLiteral("invalid jump value");
const QString kNoSongToJump = QStringLiteral("no song to jump");
const QString kJumped = QStringLiteral("jumped to");

/** Volume in hundredths of a dB: a percentage of the range from this value to 0. */
constexpr double kQuietest = -2500.0;
constexpr double kVolumeStep = 25.0;

constexpr std::int32_t kBalanceLeft = -5000;
constexpr std::int32_t kBalanceRight = 5000;
// "Middle" is +250, not 0: it takes 2.5 dB off the left speaker. That is the balance the room has
// always heard as normal, so ".balance normal" keeps it rather than an exact centre.
constexpr std::int32_t kBalanceMiddle = 250;

void SetBalance(Form1& form, const QString& where, std::int32_t balance)
{
  Reply(kBalance + ReplySeparator + where);
  form.MediaPlayer1.SetBalance(balance);
}

} // namespace

namespace commands {

void Stop(Form1& form, const QString&)
{
  form.MediaPlayer1.Stop();
  Reply(kStopped);
  form.tmrloop.SetEnabled(false);
}

void Pause(Form1& form, const QString&)
{
  if (form.MediaPlayer1.PlayState() == MediaPlayer::kStopped) {
    ErrorReply(kNoSongToPause);
    return;
  }
  form.MediaPlayer1.Pause();
  Reply(kPaused + ReplySeparator + u'[' + PositionText(form.MediaPlayer1) + u']');
  form.holdloop = true;
}

void Unpause(Form1& form, const QString&)
{
  if (form.MediaPlayer1.PlayState() == MediaPlayer::kStopped) {
    ErrorReply(kNoSongToResume);
    return;
  }
  form.MediaPlayer1.Play();
  Reply(kResumed);
  if (form.tmrloop.Enabled())
    form.holdloop = false;
}

void Vol(Form1& form, const QString& argument)
{
  const std::optional<double> value = ValueArgument(argument);
  if (!value) {
    ErrorReply(kInvalidValue);
    return;
  }
  // The value lies within 0..100, so the volume lies within -2500..0.
  form.MediaPlayer1.SetVolume(static_cast<std::int32_t>(RoundHalfEven(*value * kVolumeStep + kQuietest)));
  Reply(kVolumeSet + ReplySeparator + argument + u'%');
}

void Mute(Form1& form, const QString&)
{
  form.MediaPlayer1.SetMute(true);
  Reply(kMuted);
}

void Unmute(Form1& form, const QString&)
{
  form.MediaPlayer1.SetMute(false);
  Reply(kUnmuted);
}

void BalanceLeft(Form1& form, const QString&) { SetBalance(form, kLeftSpeaker, kBalanceLeft); }
void BalanceRight(Form1& form, const QString&) { SetBalance(form, kRightSpeaker, kBalanceRight); }
void BalanceNormal(Form1& form, const QString&) { SetBalance(form, kMiddle, kBalanceMiddle); }

void Jump(Form1& form, const QString& argument)
{
  const std::optional<double> value = ValueArgument(argument);
  if (!value) {
    ErrorReply(kInvalidJump);
    return;
  }
  MediaPlayer& player = form.MediaPlayer1;
  if (player.PlayState() == MediaPlayer::kStopped) {
    ErrorReply(kNoSongToJump);
    return;
  }
  // Seeks through slidetime_Change when the percentage differs from the last jump's, and again
  // here in any case, so that a repeated percentage still moves the player.
  form.slidetime.SetValue(static_cast<int>(RoundHalfEven(*value)));
  slidetime_Change(form);
  Reply(kJumped + ReplySeparator + argument + QStringLiteral("% [") + SecondsText(player.CurrentPosition()) + u'/' +
        SecondsText(player.Duration()) + u']');
}

} // namespace commands

void slidetime_Change(Form1& form)
{
  MediaPlayer& player = form.MediaPlayer1;
  player.SetCurrentPosition(player.Duration() * (form.slidetime.Value() / 100.0));
}
