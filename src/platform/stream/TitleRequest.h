#pragma once

#include "platform/stream/Secret.h"
#include "platform/stream/StreamUrl.h"

#include <atomic>
#include <chrono>
#include <string>

namespace stream {

/**
 * The request that sets the title of a mount, the way Icecast takes it from its sources: a GET of
 * /admin/metadata with the source's login, on a connection of its own (TLS when the stream has it,
 * the certificate verified as the source's is). It is made on the title's own thread, never on the
 * audio's, and it never waits longer than its timeout, nor more than a tenth of a second once it is
 * told to give up.
 */
class TitleRequest {
public:
  /**
   * `authorization` is the value of the Authorization header ("Basic ..."), kept as a secret;
   * `caFile` a PEM file of CA certificates to trust besides the system's (empty: the system's).
   */
  TitleRequest(StreamTarget target, Secret authorization, std::string caFile);

  /**
   * Sets the title to `utf8`; true once the server answered 200. Gives up, false, after `timeout`
   * or as soon as `stop` holds. Error says why it failed.
   */
  bool Send(const std::string& utf8, std::chrono::milliseconds timeout, const std::atomic<bool>& stop);

  /** What went wrong last, in words (never the password). */
  std::string Error() const { return m_error; }

  /** "Basic " and the base64 of "source:PASSWORD", the login of a source; wiped when its last copy goes. */
  static Secret SourceAuthorization(const Secret& password);

private:
  StreamTarget m_target;
  Secret m_authorization;
  std::string m_caFile;
  std::string m_error;
};

/**
 * Whether the server at `target` answers a TLS handshake within `timeout` (its certificate is not
 * judged here): false, with `error` saying so, for a server that speaks plain HTTP there or says
 * nothing. A server that cannot be reached counts as true: the connection itself says why.
 */
bool ServerSpeaksTls(const StreamTarget& target, std::chrono::milliseconds timeout, const std::atomic<bool>& stop,
                     std::string& error);

} // namespace stream
