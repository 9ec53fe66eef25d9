#include "commands/player/Queue.h"

#include "commands/songs/SongLookup.h"
#include "form/Bridge.h"
#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/MediaPlayer.h"
#include "text/Numbers.h"
#include "text/RoomText.h"
#include "text/TimeText.h"
#include "text/Waits.h"

namespace {

const QString kQueued = QStringLiteral("queued");
const QString kInTheQueue = QStringLiteral(" in the queue");
const QString kQueue = QStringLiteral("queue");
const QString kEmpty = QStringLiteral("empty");
const QString kEmptied = QStringLiteral("emptied");
const QString kSong = QStringLiteral(" song");
const QString kSongs = QStringLiteral(" songs");
const QString kUnqueued = QStringLiteral("unqueued");
const QString kQueueIsEmpty = QStringLiteral("the queue is empty");
const QString kInvalidNumber = QStringLiteral("invalid number");

/** "NAME [mm:ss]" of a queued song, as the replies and the listing show it. */
QString SongText(const Form1& form, const QueuedSong& song)
{
  return RoomText(DisplayName(form.File1.Extensions(), song.entry)) + QStringLiteral(" [") +
         MinutesSecondsText(song.length) + QStringLiteral("]");
}

/** Whether a loop repeats the song that plays: then the queue waits. */
bool Looping(const Form1& form) { return form.tmrloop.Enabled() && !form.holdloop; }

/** Tells the player which song follows the one that plays: the first of the queue, or none. */
void PrepareNext(Form1& form) { form.MediaPlayer1.SetNext(form.queue.Empty() ? QString() : form.queue.At(0).path); }

/**
 * Starts the first queued song that can be played; each one that cannot is taken out with its
 * error. Its announcement waits for the player's "opened". False when none could start.
 */
bool StartNext(Form1& form)
{
  while (!form.queue.Empty()) {
    QueuedSong song = form.queue.TakeFirst();
    form.holdloop = true;
    if (form.MediaPlayer1.Open(song.path)) {
      form.queue.starting = std::move(song);
      return true;
    }
    AnnounceSong(form, false, kNowPlaying, DisplayName(form.File1.Extensions(), song.entry));
  }
  PrepareNext(form);
  return false;
}

void Opened(Form1& form, const PlayerEvent& event)
{
  SongQueue& queue = form.queue;
  if (event.followed && !queue.Empty() && queue.At(0).path == event.path) {
    // The player ran into the first queued song by itself.
    queue.starting = queue.TakeFirst();
    form.holdloop = true;
  }
  if (queue.starting && queue.starting->path == event.path) {
    const QString name = DisplayName(form.File1.Extensions(), queue.starting->entry);
    queue.starting.reset();
    SongReply(form, kNowPlaying, name);
  } else {
    queue.starting.reset(); // another block opened a song meanwhile
  }
  PrepareNext(form);
}

void Ended(Form1& form)
{
  if (Looping(form))
    return;
  StartNext(form);
}

} // namespace

void FollowQueue(Form1& form)
{
  form.queueFollower = form.MediaPlayer1.Subscribe([&form](const PlayerEvent& event) {
    if (form.unloaded)
      return;
    if (event.kind == PlayerEvent::Kind::Opened)
      Opened(form, event);
    else
      Ended(form);
  });
}

namespace {

void Queue(Form1& form, const QString& argument)
{
  // The lookup of ".play", but List1 stays as it is: what ".unloop" and selection mode read is not
  // the queue's business.
  const QStringList matches = MatchingSongs(form.File1, argument);
  if (matches.size() > 1) {
    BeMoreSpecificReply(static_cast<int>(matches.size()));
    return;
  }
  if (matches.isEmpty()) {
    NotFoundReply(argument);
    WaitSeconds(form.loop, 1);
    return;
  }
  const QString& entry = matches.first();
  const QString path = SongPath(form.File1, entry);
  form.queue.Add(QueuedSong{entry, path, form.MediaPlayer1.LengthOf(path)});
  const QueuedSong& song = form.queue.At(form.queue.Count() - 1);
  Reply(kQueued + ReplySeparator + SongText(form, song) + QStringLiteral(" \u00B7 ") +
        QString::number(form.queue.Count()) + kInTheQueue);
  if (form.queue.Count() == 1)
    PrepareNext(form);
}

void QueueList(Form1& form)
{
  const int count = form.queue.Count();
  if (count == 0) {
    Reply(kQueue + ReplySeparator + kEmpty);
    return;
  }
  Reply(kQueue + ReplySeparator + QString::number(count) + (count == 1 ? kSong : kSongs));
  // The listing shows the queue as it stood when asked; once it changes, the numbers would lie.
  const std::uint64_t changes = form.queue.Changes();
  for (int i = 0; i < count; ++i) {
    if (!WaitSeconds(form.loop, 1) || form.queue.Changes() != changes)
      return;
    ChatSend(ReplyFont + QString::number(i + 1) + QStringLiteral(". ") + SongText(form, form.queue.At(i)));
  }
  WaitSeconds(form.loop, 1);
}

void Unqueue(Form1& form, const QString& argument)
{
  const std::optional<int> index = ChoiceIndex(argument, form.queue.Count());
  if (!index) {
    ErrorReply(kInvalidNumber);
    return;
  }
  const QueuedSong song = form.queue.TakeAt(*index);
  Reply(kUnqueued + ReplySeparator + RoomText(DisplayName(form.File1.Extensions(), song.entry)));
  if (*index == 0)
    PrepareNext(form);
}

} // namespace

namespace commands {

void QueueOrList(Form1& form, const QString& argument)
{
  if (argument.isEmpty())
    QueueList(form);
  else
    Queue(form, argument);
}

void UnqueueOrEmpty(Form1& form, const QString& argument)
{
  if (!argument.isEmpty()) {
    Unqueue(form, argument);
    return;
  }
  form.queue.Clear();
  Reply(kQueue + ReplySeparator + kEmptied);
  PrepareNext(form);
}

void Next(Form1& form, const QString&)
{
  if (form.queue.Empty()) {
    ErrorReply(kQueueIsEmpty);
    return;
  }
  StartNext(form);
}

} // namespace commands
