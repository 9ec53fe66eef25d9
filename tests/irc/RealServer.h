#pragma once

#include "InspircdServer.h"
#include "IrcServer.h"

#include <memory>

namespace platform {
class QtEventLoop;
}

/** A real IRC server of the tests' own behind one face: ngircd or InspIRCd. */
class RealServer {
public:
  enum class Kind { Ngircd, Inspircd };

  /** `options` apply to ngircd; InspIRCd takes only the password. */
  RealServer(platform::QtEventLoop& loop, Kind kind, IrcServer::Options options = {});

  bool Start() { return m_ngircd ? m_ngircd->Start() : m_inspircd->Start(); }
  void Kill() { m_ngircd ? m_ngircd->Kill() : m_inspircd->Kill(); }
  void Freeze() { m_ngircd ? m_ngircd->Freeze() : m_inspircd->Freeze(); }
  void Thaw() { m_ngircd ? m_ngircd->Thaw() : m_inspircd->Thaw(); }
  quint16 Port() const { return m_ngircd ? m_ngircd->port : m_inspircd->port; }
  QString Error() const { return m_ngircd ? m_ngircd->error : m_inspircd->error; }
  QString Log() const { return m_ngircd ? m_ngircd->Log() : m_inspircd->Log(); }
  /** The ngircd, for what only it is set up for here (TLS); null for InspIRCd. */
  IrcServer* Ngircd() const { return m_ngircd.get(); }

  static const char* Name(Kind kind) { return kind == Kind::Ngircd ? "ngircd" : "inspircd"; }

private:
  std::unique_ptr<IrcServer> m_ngircd;
  std::unique_ptr<InspircdServer> m_inspircd;
};
