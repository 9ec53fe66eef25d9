#include "platform/console/ConsoleFrontEnd.h"

#include "interfaces/EventLoop.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/aolclient/RoomBackend.h"
#include "platform/console/TerminalText.h"
#include "system/diagnostics/ReportOnce.h"

#include <QRegularExpression>

#include <sys/ioctl.h>
#include <unistd.h>

namespace console {

namespace {

/** The first word of `text` and the rest after one space. */
std::pair<QString, QString> SplitWord(const QString& text)
{
  const qsizetype space = text.indexOf(u' ');
  // With no space the rest is empty. Only the first space splits: "Bob hi there" gives "Bob" and
  // "hi there", while a leading space gives an empty first word.
  if (space < 0)
    return {text, QString()};
  return {text.left(space), text.mid(space + 1)};
}

} // namespace

ConsoleFrontEnd::ConsoleFrontEnd(platform::EventLoop& loop, aolclient::ChatClient& client, aolclient::LocalRoom* room,
                                 std::FILE* out, bool raw)
    : m_loop(loop), m_client(client), m_room(room), m_out(out), m_raw(raw), m_escapes(!raw && ::isatty(::fileno(out)))
{
  m_linesSeen = m_client.SubscribeLines([this](const QString& speaker, const QString& text) {
    // Raw text is shown as posted, but nothing in it may act on the terminal. Otherwise runs of
    // blanks show as one, as in the client window, so that nobody places text where they like.
    // Signed on under another name because a member holds the one asked for, our own lines say so:
    // that member's lines show under the name the owner knows as theirs.
    const QString own = m_client.ScreenName();
    const bool renamed = !own.isEmpty() && speaker == own && own != m_client.AskedName() &&
                         m_client.Members().contains(m_client.AskedName());
    Write(TerminalSafe(speaker) + (renamed ? QStringLiteral(" (you)") : QString()) + u':' + u'\t' +
          (m_raw ? TerminalSafe(text) : CollapseBlanks(TerminalText(text, m_escapes))));
  });
  m_notesSeen = m_client.SubscribeNotes([this](const aolclient::RoomNote& note) {
    // No room line: never "NAME:<tab>", so none can pass for a member's, nor the owner's. The
    // client's own words are set apart as the transcript's are.
    const QString text = m_raw ? TerminalSafe(note.text) : CollapseBlanks(TerminalText(note.text, m_escapes));
    const bool own = note.kind == aolclient::RoomNote::Kind::Client || note.kind == aolclient::RoomNote::Kind::History;
    Write(own ? QStringLiteral("-- ") + text : text);
  });
  m_transcriptSeen = m_client.SubscribeTranscript([this](const QString& text) {
    // Another program wrote into the owner's transcript (the numbered song listing): show it, one
    // line per line, marked as the transcript's.
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts))
      Write(QStringLiteral("| ") + TerminalSafe(line));
  });
}

void ConsoleFrontEnd::AddCommand(const QString& name, Command command) { m_commands[name] = std::move(command); }

void ConsoleFrontEnd::LineArrived(const QString& line)
{
  m_pending.push_back(line);
  Pump();
}

void ConsoleFrontEnd::InputEnded()
{
  m_ended = true;
  Pump();
}

// Safe to call at any time: it does nothing during a delay, and repeated calls cannot queue a
// second idle task.
void ConsoleFrontEnd::Pump()
{
  while (!m_delaying && !m_pending.empty()) {
    const QString line = m_pending.front();
    // Skips the idle wait but not the queue: it runs when it reaches the front, after earlier
    // lines and any delay. The 8 is the length of "/during " with its space.
    if (line.startsWith(QStringLiteral("/during "))) {
      m_pending.pop_front();
      Execute(line.mid(8));
      continue;
    }
    if (line.startsWith(QStringLiteral("/wait"))) {
      m_pending.pop_front();
      // A rejected wait is dropped and the loop goes on with the next line; an accepted one leaves
      // the rest to its timer.
      if (StartWait(line))
        return;
      continue;
    }
    // Every other line waits until the program is idle, and then one line goes at a time.
    ExecuteWhenIdle();
    return;
  }
  if (m_ended && !m_delaying && m_pending.empty())
    EndWhenIdle();
}

bool ConsoleFrontEnd::StartWait(const QString& line)
{
  bool ok = false;
  const double seconds = SplitWord(line).second.trimmed().toDouble(&ok);
  if (!ok || !(seconds >= 0) || seconds > 86400) {
    platform::Tell("console", "/wait needs a number of seconds");
    return false;
  }
  m_delaying = true;
  m_wait = m_loop.PostDelayed(seconds, [this] {
    m_delaying = false;
    Pump();
  });
  return true;
}

void ConsoleFrontEnd::ExecuteWhenIdle()
{
  if (m_idleRequested)
    return;
  m_idleRequested = true;
  m_idle = m_loop.PostWhenIdle([this] {
    m_idleRequested = false;
    if (m_delaying || m_pending.empty())
      return Pump();
    const QString next = m_pending.front();
    m_pending.pop_front();
    Execute(next);
    Pump();
  });
}

void ConsoleFrontEnd::EndWhenIdle()
{
  if (m_idleRequested || m_finished)
    return;
  m_idleRequested = true;
  m_idle = m_loop.PostWhenIdle([this] {
    m_idleRequested = false;
    if (!m_pending.empty() || m_delaying)
      return Pump();
    m_finished = true;
    if (m_onEnd)
      m_onEnd();
  });
}

void ConsoleFrontEnd::Execute(const QString& line)
{
  if (!line.startsWith(u'/')) {
    m_client.TypeLine(line);
    return;
  }
  if (line.startsWith(QStringLiteral("//"))) {
    m_client.TypeLine(line.mid(1));
    return;
  }
  const auto [word, rest] = SplitWord(line.mid(1));
  if (ClientCommand(word, rest))
    return;
  if (auto command = m_commands.find(word); command != m_commands.end())
    command->second(rest);
  else
    platform::Tell("console",
                   "unknown console command /" + word.toStdString() + " (type //" + word.toStdString() + " to say it)");
}

bool ConsoleFrontEnd::ClientCommand(const QString& word, const QString& rest)
{
  if (word == u"as") {
    const auto [name, text] = SplitWord(rest);
    if (name.isEmpty() || !m_room)
      platform::Tell("console", "usage: /as NAME TEXT");
    else
      m_room->MemberSays(name, text);
  } else if (word == u"signoff") {
    m_client.SignOff();
  } else if (word == u"signon") {
    if (rest.trimmed().isEmpty())
      platform::Tell("console", "usage: /signon NAME");
    else
      m_client.SignOn(rest.trimmed());
  } else if (word == u"welcome" && rest.trimmed() == u"close") {
    m_client.CloseWelcome();
  } else if ((word == u"refuse" || word == u"refuse-silently") && m_room) {
    Refuse(word, rest);
  } else {
    return false;
  }
  return true;
}

void ConsoleFrontEnd::Refuse(const QString& word, const QString& rest)
{
  auto [room, count] = SplitWord(rest.trimmed());
  bool ok = true;
  // No count refuses every entry; a count that is typed must be a number of entries.
  const bool typed = !count.trimmed().isEmpty();
  const int n = typed ? count.trimmed().toInt(&ok) : -1;
  if (room.isEmpty() || !ok || (typed && n < 0))
    platform::Tell("console", "usage: /" + word.toStdString() + " ROOM [N]");
  else
    m_room->Refuse(room, word == u"refuse" ? n : -1, word == u"refuse");
}

void ConsoleFrontEnd::Write(const QString& text)
{
  // On a terminal the line is broken into rows here, each continuation indented past the
  // speakers' column, before the terminal would break it at its edge.
  const QByteArray bytes = WrapRows(text, TerminalColumns()).toUtf8() + '\n';
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), m_out);
  std::fflush(m_out);
}

int ConsoleFrontEnd::TerminalColumns() const
{
  const int fd = ::fileno(m_out);
  winsize size{};
  if (fd < 0 || !::isatty(fd) || ::ioctl(fd, TIOCGWINSZ, &size) != 0)
    return 0;
  return size.ws_col;
}

QString ConsoleFrontEnd::Help()
{
  return QStringLiteral("Console commands (any other line is typed into the room as the owner):\n"
                        "  /as NAME TEXT        another member NAME says TEXT\n"
                        "  /wait SECONDS        wait before the next line; tunzel keeps running\n"
                        "  /during LINE         type LINE at once, even while tunzel is busy\n"
                        "  /signoff             sign the chat client off\n"
                        "  /signon NAME         sign on as NAME\n"
                        "  /welcome close       close the client's welcome window\n"
                        "  /refuse ROOM [N]     the next N entries into ROOM are refused with a notice (default: all)\n"
                        "  /refuse-silently ROOM  entries into ROOM are refused without a notice\n"
                        "  /dblclick NAME       double-click NAME in the panel's file list\n"
                        "  //TEXT               the owner types /TEXT\n");
}

} // namespace console
