/*
 * Runs a throwaway Atheme daemon as a child process and talks to it over IRC through short-lived
 * clients. Start prepares the data folder, writes the configuration, launches the process and
 * polls the IRC server until SaslServ shows up there. Register depends on that link, so it belongs
 * after a successful Start, and the InspircdServer has to be running first because its ports and
 * link password are used here. Failures are told in `error`, and the daemon's collected output is
 * quoted in some of them.
 */
#include "AthemeServices.h"

#include "InspircdServer.h"
#include "IrcServer.h"
#include "RawIrcClient.h"
#include "support/TestDaemon.h"
#include "system/events/QtEventLoop.h"

#include <QFile>

namespace {

constexpr double kStartSeconds = 60.0;
constexpr double kRetrySeconds = 0.2;

/** A quoted string of Atheme's configuration. */
QByteArray Quoted(const QString& value)
{
  QByteArray text = value.toUtf8();
  text.replace('\\', "\\\\").replace('"', "\\\"");
  return '"' + text + '"';
}

} // namespace

AthemeServices::AthemeServices(platform::QtEventLoop& loop, const InspircdServer& server)
    : m_loop(loop), m_server(server)
{
  // QTemporaryDir makes its folder for the owner alone, but the daemon may run as another user,
  // who must be able to enter the folder and read the configuration.
  QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  m_dataDir = m_dir.filePath(QStringLiteral("data"));
}

// The process is ended here in the body because m_output, which collects what it prints, is
// destroyed before m_process, and m_dir with the daemon's files goes after both.
AthemeServices::~AthemeServices() { testdaemon::KillNow(m_process.get()); }

bool AthemeServices::Start()
{
  error.clear();
  const QString atheme = testdaemon::PrepareDaemon(QStringLiteral("atheme-services"), m_dataDir, error);
  if (atheme.isEmpty() || !WriteConfig())
    return false;
  m_process = testdaemon::ProcessCollectingInto(m_output);
  // -n: in the foreground, logging to the screen too.
  testdaemon::StartUnprivileged(*m_process, atheme,
                                {QStringLiteral("-n"), QStringLiteral("-c"),
                                 m_dir.filePath(QStringLiteral("atheme.conf")), QStringLiteral("-D"), m_dataDir,
                                 QStringLiteral("-l"), m_dataDir + QStringLiteral("/atheme.log"), QStringLiteral("-p"),
                                 m_dataDir + QStringLiteral("/atheme.pid")});
  if (!m_process->waitForStarted(30000)) {
    error = QStringLiteral("atheme-services did not start: ") + m_process->errorString();
    return false;
  }
  // A running process is not yet a linked one, so the network is asked. The message set below
  // replaces whatever Linked left in `error`.
  if (!Linked(kStartSeconds)) {
    error = QStringLiteral("the services did not link to the server; they said:\n") + m_output +
            QStringLiteral("\nthe server:\n") + m_server.Log();
    return false;
  }
  return true;
}

bool AthemeServices::Linked(double seconds)
{
  RawIrcClient client(m_loop, m_server.port, QStringLiteral("harness"));
  if (!client.SignedOn(seconds)) {
    error = client.error;
    return false;
  }
  // The clock starts after sign-on, which has the same allowance of its own, so the whole call can
  // take about twice `seconds`. A daemon that exits ends the loop early.
  const double deadline = m_loop.Now() + seconds;
  while (m_loop.Now() < deadline && m_process->state() != QProcess::NotRunning) {
    // Remembering the position before sending keeps replies to an earlier WHOIS out of this round.
    const std::size_t from = client.messages.size();
    client.Send(QStringLiteral("WHOIS SaslServ"));
    // 318 ends a WHOIS whether or not the nick exists; a 311 ahead of it carries the user's
    // details and so proves SaslServ is present.
    const int end =
        client.WaitFor([](const irc::IrcMessage& m) { return m.command == u"318"; }, deadline - m_loop.Now(), from);
    if (end < 0)
      return false;
    for (std::size_t i = from; i < static_cast<std::size_t>(end); ++i)
      if (client.messages[i].command == u"311")
        return true;
    // Not on the network yet: ask again in a moment (the services retry their link each second).
    WaitFor(
        m_loop, [] { return false; }, kRetrySeconds);
  }
  return false;
}

bool AthemeServices::Register(const QString& account, const QString& password)
{
  error.clear();
  if (password.contains(u' ') || account.contains(u' ')) {
    error = QStringLiteral("NickServ REGISTER takes no spaces in an account or password");
    return false;
  }
  RawIrcClient client(m_loop, m_server.port, account);
  if (!client.SignedOn(kStartSeconds)) {
    error = client.error;
    return false;
  }
  const std::size_t from = client.messages.size();
  client.Send(QStringLiteral("PRIVMSG NickServ :REGISTER %1 %2@example.org").arg(password, account));
  const int answer =
      client.WaitFor([](const irc::IrcMessage& m) { return m.command == u"NOTICE" && m.SourceNick() == u"NickServ"; },
                     kStartSeconds, from);
  if (answer < 0) {
    error = QStringLiteral("NickServ did not answer REGISTER; the services said:\n") + m_output;
    return false;
  }
  const QString text = client.messages[static_cast<std::size_t>(answer)].Param(1);
  // This matches NickServ's English wording, which the configuration's language = "en" keeps in
  // place.
  if (!text.contains(QStringLiteral("is now registered"))) {
    error = QStringLiteral("NickServ refused REGISTER: ") + text;
    return false;
  }
  return true;
}

void AthemeServices::Kill() { KillAndWait(m_loop, m_process.get(), kStartSeconds); }

bool AthemeServices::WriteConfig()
{
  QByteArray c;
  for (const char* module : {"protocol/inspircd", "backend/opensex", "crypto/pbkdf2v2", "nickserv/main",
                             "nickserv/identify", "nickserv/register", "saslserv/main", "saslserv/plain"})
    c += QByteArray("loadmodule \"modules/") + module + "\";\n";
  const QByteArray host = Quoted(InspircdServer::kServicesName);
  c += "pbkdf2v2 { };\n";
  // With auth = none an account is usable without a mailed confirmation, so an mta that sends
  // nothing is enough.
  c += "serverinfo {\n"
       "  name = " +
       host +
       ";\n"
       "  desc = \"tunzel test services\";\n"
       "  numeric = \"00A\";\n"
       "  recontime = 1;\n"
       "  netname = \"tunzeltest\";\n"
       "  hidehostsuffix = \"users.tunzel.test\";\n"
       "  adminname = \"tunzel tests\";\n"
       "  adminemail = \"nobody@localhost\";\n"
       "  registeremail = \"nobody@localhost\";\n"
       "  mta = \"/bin/false\";\n"
       "  loglevel = { error; info; admin; network; };\n"
       "  maxlogins = 5;\n"
       "  maxusers = 0;\n"
       "  mdlimit = 30;\n"
       "  emaillimit = 10;\n"
       "  emailtime = 300;\n"
       "  auth = none;\n"
       "  casemapping = rfc1459;\n"
       "};\n";
  // The name and password must agree with what the server expects of this link, so both come from
  // InspircdServer.
  c += "uplink " + Quoted(InspircdServer::kServerName) +
       " {\n"
       "  host = \"127.0.0.1\";\n"
       "  password = " +
       Quoted(m_server.linkPassword) +
       ";\n"
       "  port = " +
       QByteArray::number(m_server.linkPort) +
       ";\n"
       "};\n";
  c += "nickserv {\n  nick = \"NickServ\";\n  user = \"NickServ\";\n  host = " + host +
       ";\n  real = \"Nickname Services\";\n  maxnicks = 5;\n  expire = "
       "0;\n};\n";
  c += "saslserv {\n  nick = \"SaslServ\";\n  user = \"SaslServ\";\n  host = " + host +
       ";\n  real = \"SASL Authentication Agent\";\n};\n";
  // No flood or rate limits: a test registers and logs in faster than any person would.
  c += "general {\n"
       "  flood_msgs = 0;\n"
       "  flood_time = 10;\n"
       "  ratelimit_uses = 0;\n"
       "  ratelimit_period = 60;\n"
       "  commit_interval = 5;\n"
       "  default_clone_allowed = 1000;\n"
       "  default_clone_warn = 1000;\n"
       "  uplink_sendq_limit = 1048576;\n"
       "  language = \"en\";\n"
       "  immune_level = immune;\n"
       "};\n";
  c += "database { };\n";
  if (!testdaemon::WriteReadableFile(m_dir.filePath(QStringLiteral("atheme.conf")), c)) {
    error = QStringLiteral("cannot write the services' configuration");
    return false;
  }
  return true;
}
