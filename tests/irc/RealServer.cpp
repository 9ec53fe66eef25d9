/*
 * Creates exactly one of the two servers; the forwarding methods choose between them by testing
 * m_ngircd.
 */
#include "RealServer.h"

RealServer::RealServer(platform::QtEventLoop& loop, Kind kind, IrcServer::Options options)
{
  if (kind == Kind::Ngircd)
    m_ngircd = std::make_unique<IrcServer>(loop, std::move(options));
  else
    m_inspircd = std::make_unique<InspircdServer>(loop, InspircdServer::Options{options.password});
}
