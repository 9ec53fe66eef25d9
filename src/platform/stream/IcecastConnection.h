#pragma once

#include "platform/stream/Secret.h"
#include "platform/stream/StreamEncoder.h"
#include "platform/stream/StreamUrl.h"

#include <cstddef>
#include <memory>
#include <string>

struct shout;

namespace stream {

/** What a stream needs to know to send to its mount. */
struct StreamConfig {
  StreamTarget target;
  /**
   * The source password. Never shown or written anywhere; the stream wipes it once libshout holds
   * its own copy, which every new connection needs.
   */
  Secret password;
  /** A PEM file of CA certificates to verify the server's with (TLS); empty: the system's. */
  std::string caFile;
  /** The codec: MP3 unless Opus is asked for. */
  StreamCodec codec = StreamCodec::Mp3;
  /** The codec's bit rate, in kbit/s. */
  int kbps = 128;
  /** The station's name: the stream's name, and its title while nothing plays. */
  std::string name = "tunzel";
  /** The station's genre, description and web address; empty: not said. */
  std::string genre;
  std::string description;
  std::string url;
  /** Listed on the server's public directories (YP); unlisted otherwise. */
  bool listed = false;
};

/**
 * One source connection to an Icecast mount through libshout, in its non-blocking mode, so that no
 * call waits for the server: Open starts connecting and Poll carries the connecting on; Send hands
 * bytes over and libshout keeps what the socket does not take yet. The title goes on requests of
 * its own (TitleRequest), never through this connection.
 */
class IcecastConnection {
public:
  enum class Status {
    Connecting,
    Connected,
    /** The server said no: a wrong password or user, a mount that is taken, a bad certificate. */
    Refused,
    /** No connection, or it broke. */
    Failed,
  };

  explicit IcecastConnection(const StreamConfig& config);
  ~IcecastConnection();
  IcecastConnection(const IcecastConnection&) = delete;
  IcecastConnection& operator=(const IcecastConnection&) = delete;

  Status Open();
  /** While connecting: the next step. */
  Status Poll();
  /** Hands `size` bytes of the stream (MP3 frames or Ogg pages) to the connection; Failed when it broke. */
  Status Send(const unsigned char* data, std::size_t size);
  /** Bytes handed over that the server has not taken yet. */
  std::size_t Queued() const;
  void Close();

  /** What went wrong last, in words (never the password). */
  std::string Error() const { return m_error; }
  /** The same without the call that failed, for the room. */
  std::string Reason() const { return m_reason; }

private:
  Status Fail(int code, const char* call);

  struct Deleter {
    void operator()(shout* handle) const;
  };
  /** What the check of the server's certificate needs: the host it must name, the CAs it may trust. */
  struct CertificateCheck {
    std::string host;
    std::string caFile;
  };
  CertificateCheck m_check;
  std::unique_ptr<shout, Deleter> m_shout;
  bool m_open = false;
  std::string m_error;
  std::string m_reason;
};

} // namespace stream
