#include "platform/irc/IrcCapabilities.h"

#include "platform/irc/IrcMessage.h"

#include <algorithm>

#include <string.h>

namespace irc {

namespace {

/** A server challenge longer than this is not a SASL PLAIN exchange: it is given up. */
constexpr qsizetype kChallengeLimit = qsizetype{8} * 1024;
const QString kSasl = QStringLiteral("sasl");
/** The capabilities tunzel takes where they are offered, besides sasl. */
const QStringList kUsed{QStringLiteral("server-time"),    QStringLiteral("batch"),       QStringLiteral("message-tags"),
                        QStringLiteral("away-notify"),    QStringLiteral("account-tag"), QStringLiteral("echo-message"),
                        QStringLiteral("znc.in/playback")};
const QString kPlain = QStringLiteral("PLAIN");

/** Overwrites the bytes, so that a secret does not stay behind in freed memory. */
void Wipe(QByteArray& bytes)
{
  if (!bytes.isEmpty())
    ::explicit_bzero(bytes.data(), static_cast<size_t>(bytes.size()));
  bytes.clear();
}

void Wipe(QString& text)
{
  if (!text.isEmpty())
    ::explicit_bzero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
  text.clear();
}

} // namespace

IrcCapabilities::IrcCapabilities(QString account, bool tls) : m_account(std::move(account)), m_tls(tls) {}

void IrcCapabilities::Begin()
{
  m_step = Step::Idle;
  m_offered.clear();
  m_mechanisms.clear();
  m_challenge.clear();
  m_loggedInAs.clear();
  m_enabled.clear();
  m_requested.clear();
  if (!m_account.isEmpty() && !m_tls)
    Note(QStringLiteral("the password for account %1 is sent without TLS; "
                        "anyone on the way can read it")
             .arg(m_account));
  m_step = Step::Listing;
  Send("CAP LS 302\r\n");
}

bool IrcCapabilities::Handle(const IrcMessage& message)
{
  if (m_step == Step::Idle)
    return false;
  const QString& command = message.command;
  if (command == u"CAP") {
    CapabilityReply(message);
    return true; // also CAP NEW, DEL and LIST, which need nothing here
  }
  if (command == u"AUTHENTICATE") {
    if (m_step == Step::Mechanism)
      Challenged(message.Param(0));
    return true;
  }
  if (SaslReply(message))
    return true;
  return OtherReply(message);
}

void IrcCapabilities::CapabilityReply(const IrcMessage& message)
{
  const QString sub = message.Param(1).toUpper();
  const QString list = message.params.size() >= 3 ? message.params.last() : QString();
  if (sub == u"LS" && m_step == Step::Listing) {
    m_offered += list.split(u' ', Qt::SkipEmptyParts);
    if (m_offered.size() > kOfferedLimit) {
      m_offered.clear();
      m_step = Step::Done;
      if (onBroken)
        onBroken(QStringLiteral("the server offered more than %1 capabilities").arg(kOfferedLimit));
      return;
    }
    // "CAP * LS * :..." says that more lines of the list follow.
    if (!(message.params.size() >= 4 && message.Param(2) == u"*"))
      Listed();
  } else if (sub == u"ACK" && m_step == Step::Requesting) {
    Acknowledged(list.split(u' ', Qt::SkipEmptyParts));
  } else if (sub == u"NAK" && m_step == Step::Requesting) {
    if (m_requested.contains(kSasl, Qt::CaseInsensitive))
      Fail(QStringLiteral("the server refused the sasl capability"));
    else
      End();
  }
}

void IrcCapabilities::Challenged(const QString& piece)
{
  // The challenge comes in pieces of 400 bytes; a shorter piece or "+" ends it. PLAIN needs none.
  if (piece != u"+")
    m_challenge += piece.toLatin1();
  if (m_challenge.size() > kChallengeLimit) {
    Send("AUTHENTICATE *\r\n");
    Fail(QStringLiteral("the server's SASL challenge is too long"));
  } else if (piece == u"+" || piece.size() < kChunkBytes) {
    Answer();
  }
}

bool IrcCapabilities::SaslReply(const IrcMessage& message)
{
  const QString& command = message.command;
  if (command == u"900") {
    m_loggedInAs = message.Param(2);
  } else if (command == u"901") {
    m_loggedInAs.clear();
  } else if (command == u"903") {
    if (Negotiating()) {
      Note(QStringLiteral("logged in as %1").arg(m_loggedInAs.isEmpty() ? m_account : m_loggedInAs));
      End();
    }
  } else if (command == u"902" || command == u"904" || command == u"905" || command == u"906") {
    if (Negotiating())
      Fail(FailureReason(message));
  } else if (command == u"907") {
    if (Negotiating())
      End();
  } else if (command == u"908") {
    m_mechanisms = message.Param(1);
  } else {
    return false;
  }
  return true;
}

QString IrcCapabilities::FailureReason(const IrcMessage& message) const
{
  QString why = message.params.size() >= 2 ? message.params.last() : message.command;
  if (!m_mechanisms.isEmpty() && !m_mechanisms.split(u',').contains(kPlain, Qt::CaseInsensitive))
    why += QStringLiteral(" (the server takes %1)").arg(m_mechanisms);
  return why;
}

bool IrcCapabilities::OtherReply(const IrcMessage& message)
{
  const QString& command = message.command;
  if (command == u"410" && Negotiating()) {
    Fail(FailureReason(message));
    return true;
  }
  if ((command == u"421" || command == u"451") && m_step == Step::Listing &&
      message.Param(1).compare(QStringLiteral("CAP"), Qt::CaseInsensitive) == 0) {
    // A server without capabilities: it holds nothing back, and "CAP END" would be unknown too.
    if (!m_account.isEmpty())
      Note(QStringLiteral("logging in as %1 failed: the server does not "
                          "negotiate capabilities; signing on without it")
               .arg(m_account));
    m_step = Step::Done;
    return true;
  }
  if (command == u"001" && Negotiating()) {
    if (!m_account.isEmpty())
      Note(QStringLiteral("logging in as %1 failed: the server signed us on "
                          "without SASL; signing on without it")
               .arg(m_account));
    m_step = Step::Done;
  }
  return false;
}

void IrcCapabilities::Listed()
{
  // What tunzel uses of what is offered, in the server's order; sasl only to log in to an account.
  QStringList wanted;
  QString saslFailure = m_account.isEmpty() ? QString() : QStringLiteral("the server offers no SASL");
  for (const QString& capability : std::as_const(m_offered)) {
    const QString name = capability.section(u'=', 0, 0).toLower();
    if (name == kSasl && !m_account.isEmpty()) {
      const qsizetype equals = capability.indexOf(u'=');
      const QStringList mechanisms =
          equals < 0 ? QStringList() : capability.mid(equals + 1).split(u',', Qt::SkipEmptyParts);
      if (!mechanisms.isEmpty() && !mechanisms.contains(kPlain, Qt::CaseInsensitive)) {
        saslFailure =
            QStringLiteral("the server takes no SASL PLAIN, only %1").arg(mechanisms.join(QStringLiteral(", ")));
        continue;
      }
      saslFailure.clear();
      wanted << kSasl;
    } else if (kUsed.contains(name) && !wanted.contains(name)) {
      wanted << name;
    }
  }
  m_offered.clear();
  if (!saslFailure.isEmpty())
    Note(QStringLiteral("logging in as %1 failed: %2; signing on without it").arg(m_account, saslFailure));
  if (wanted.isEmpty()) {
    End();
    return;
  }
  m_requested = wanted;
  m_step = Step::Requesting;
  Send("CAP REQ :" + wanted.join(u' ').toUtf8() + "\r\n");
}

void IrcCapabilities::Acknowledged(const QStringList& capabilities)
{
  for (const QString& capability : capabilities)
    if (!capability.startsWith(u'-'))
      m_enabled.insert(capability.toLower());
  if (!m_requested.contains(kSasl)) {
    End();
    return;
  }
  if (m_enabled.contains(kSasl)) {
    m_step = Step::Mechanism;
    Send("AUTHENTICATE PLAIN\r\n");
    return;
  }
  Fail(QStringLiteral("the server did not grant the sasl capability"));
}

void IrcCapabilities::Answer()
{
  m_step = Step::Answered;
  m_challenge.clear();
  // authzid NUL authcid NUL password, the account standing for both identities. Atheme 7.2 takes the "+" after a
  // payload that fills its last piece exactly for part of the payload, and refuses the login: there the authzid is
  // left empty (which names the same account), where that helps.
  QString password = onPassword ? onPassword() : QString();
  if (password.isEmpty()) {
    Send("AUTHENTICATE *\r\n");
    Fail(QStringLiteral("no password to log in with"));
    return;
  }
  QByteArray name = m_account.toUtf8();
  QByteArray secret = password.toUtf8();
  Wipe(password);
  const auto encodedSize = [](qsizetype bytes) { return (bytes + 2) / 3 * 4; };
  const bool withAuthzid = encodedSize(2 * name.size() + secret.size() + 2) % kChunkBytes != 0;
  QByteArray plain;
  plain.reserve(2 * name.size() + secret.size() + 2);
  if (withAuthzid)
    plain += name;
  plain += '\0';
  plain += name;
  plain += '\0';
  plain += secret;
  Wipe(secret);
  QByteArray encoded = plain.toBase64();
  Wipe(plain);

  for (qsizetype offset = 0; offset < encoded.size(); offset += kChunkBytes) {
    const qsizetype size = std::min<qsizetype>(kChunkBytes, encoded.size() - offset);
    QByteArray line;
    line.reserve(kChunkBytes + 16);
    line += "AUTHENTICATE ";
    line.append(encoded.constData() + offset, size);
    line += "\r\n";
    Send(line);
    Wipe(line);
  }
  // A payload that fills its last piece exactly (or is empty) is ended by an empty one.
  if (encoded.size() % kChunkBytes == 0)
    Send("AUTHENTICATE +\r\n");
  Wipe(encoded);
}

void IrcCapabilities::Fail(const QString& why)
{
  Note(QStringLiteral("logging in as %1 failed: %2; signing on without it").arg(m_account, why));
  End();
}

void IrcCapabilities::End()
{
  m_step = Step::Done;
  Send("CAP END\r\n");
}

void IrcCapabilities::Note(const QString& note)
{
  if (m_noted.contains(note))
    return;
  m_noted.insert(note);
  if (onNote)
    onNote(note);
}

void IrcCapabilities::Send(const QByteArray& line)
{
  if (onSend)
    onSend(line);
}

} // namespace irc
