#include "platform/stream/IcecastConnection.h"

#include <shout/shout.h>

#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define TUNZEL_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUNZEL_LSAN 1
#endif
#endif
#ifdef TUNZEL_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace stream {

namespace {

void InitialiseLibshout()
{
  static std::once_flag once;
  std::call_once(once, [] { shout_init(); });
}

std::string Describe(int code, shout_t* handle)
{
  switch (code) {
  case SHOUTERR_NOLOGIN:
    return "the server refused the source login: wrong password, or the mount is taken by another source";
  case SHOUTERR_TLSBADCERT:
    return "the server's TLS certificate could not be verified (--ca-file FILE trusts a CA of your own)";
  case SHOUTERR_NOTLS:
    return "the server offers no TLS";
  case SHOUTERR_NOCONNECT:
    return "cannot connect";
  default:
    return shout_get_error(handle);
  }
}

bool IsRefusal(int code) { return code == SHOUTERR_NOLOGIN || code == SHOUTERR_TLSBADCERT || code == SHOUTERR_NOTLS; }

} // namespace

void IcecastConnection::Deleter::operator()(shout* handle) const
{
#ifdef TUNZEL_LSAN
  // libshout 2.4.6's shout_free returns early and frees nothing of the handle: its kilobyte stays.
  // A stream makes one handle for its whole life, so that is all it ever loses.
  __lsan_ignore_object(handle);
#endif
  shout_free(handle);
}

IcecastConnection::IcecastConnection(const StreamConfig& config)
{
  InitialiseLibshout();
  m_shout.reset(shout_new());
  shout_t* s = m_shout.get();
  if (s == nullptr) {
    m_error = "shout_new: out of memory";
    return;
  }
  const std::string host = config.target.host.toStdString();
  const std::string mount = config.target.mount.toStdString();
  const std::string bitrate = std::to_string(config.kbps);
  const bool set =
      shout_set_host(s, host.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_port(s, config.target.port) == SHOUTERR_SUCCESS &&
      shout_set_mount(s, mount.c_str()) == SHOUTERR_SUCCESS && shout_set_user(s, "source") == SHOUTERR_SUCCESS &&
      shout_set_password(s, config.password.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_protocol(s, SHOUT_PROTOCOL_HTTP) == SHOUTERR_SUCCESS &&
      shout_set_content_format(s, SHOUT_FORMAT_MP3, SHOUT_USAGE_AUDIO, nullptr) == SHOUTERR_SUCCESS &&
      shout_set_agent(s, "tunzel/" TUNZEL_VERSION) == SHOUTERR_SUCCESS &&
      shout_set_meta(s, SHOUT_META_NAME, "tunzel") == SHOUTERR_SUCCESS &&
      shout_set_audio_info(s, SHOUT_AI_BITRATE, bitrate.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_audio_info(s, SHOUT_AI_SAMPLERATE, "44100") == SHOUTERR_SUCCESS &&
      shout_set_audio_info(s, SHOUT_AI_CHANNELS, "2") == SHOUTERR_SUCCESS &&
      shout_set_public(s, 0) == SHOUTERR_SUCCESS && shout_set_nonblocking(s, SHOUT_BLOCKING_NONE) == SHOUTERR_SUCCESS;
  bool tls = true;
  if (config.target.tls) {
    tls = shout_set_tls(s, SHOUT_TLS_RFC2818) == SHOUTERR_SUCCESS &&
          (config.caFile.empty() || shout_set_ca_file(s, config.caFile.c_str()) == SHOUTERR_SUCCESS);
  } else {
    tls = shout_set_tls(s, SHOUT_TLS_DISABLED) == SHOUTERR_SUCCESS;
  }
  if (!set || !tls) {
    m_error = std::string("libshout: ") + shout_get_error(s);
    m_shout.reset();
  }
}

IcecastConnection::~IcecastConnection() { Close(); }

IcecastConnection::Status IcecastConnection::Fail(int code, const char* call)
{
  m_error = std::string(call) + ": " + Describe(code, m_shout.get());
  Close();
  return IsRefusal(code) ? Status::Refused : Status::Failed;
}

IcecastConnection::Status IcecastConnection::Open()
{
  if (!m_shout)
    return Status::Failed;
  Close();
  const int code = shout_open(m_shout.get());
  if (code == SHOUTERR_SUCCESS || code == SHOUTERR_CONNECTED) {
    m_open = true;
    return Status::Connected;
  }
  if (code == SHOUTERR_BUSY || code == SHOUTERR_RETRY) {
    m_open = true;
    return Status::Connecting;
  }
  return Fail(code, "shout_open");
}

IcecastConnection::Status IcecastConnection::Poll()
{
  if (!m_open)
    return Status::Failed;
  const int code = shout_get_connected(m_shout.get());
  if (code == SHOUTERR_CONNECTED)
    return Status::Connected;
  if (code == SHOUTERR_BUSY || code == SHOUTERR_RETRY || code == SHOUTERR_UNCONNECTED)
    return Status::Connecting;
  return Fail(code, "shout_open");
}

IcecastConnection::Status IcecastConnection::Send(const unsigned char* data, std::size_t size)
{
  if (!m_open)
    return Status::Failed;
  const int code = shout_send(m_shout.get(), data, size);
  if (code == SHOUTERR_SUCCESS || code == SHOUTERR_BUSY || code == SHOUTERR_RETRY)
    return Status::Connected;
  return Fail(code, "shout_send");
}

std::size_t IcecastConnection::Queued() const
{
  if (!m_open)
    return 0;
  const ssize_t queued = shout_queuelen(m_shout.get());
  return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

bool IcecastConnection::SetTitle(const std::string& utf8)
{
  if (!m_open)
    return false;
  shout_metadata_t* metadata = shout_metadata_new();
  if (metadata == nullptr)
    return false;
  bool done = shout_metadata_add(metadata, "song", utf8.c_str()) == SHOUTERR_SUCCESS;
  if (done) {
    const int code = shout_set_metadata_utf8(m_shout.get(), metadata);
    done = code == SHOUTERR_SUCCESS;
    if (!done)
      m_error = std::string("shout_set_metadata_utf8: ") + Describe(code, m_shout.get());
  }
  shout_metadata_free(metadata);
  return done;
}

void IcecastConnection::Close()
{
  // Whether or not it ever connected: libshout keeps the state of a non-blocking open that failed
  // at once, and the next shout_open would then answer "connected" without touching the network.
  if (m_shout)
    shout_close(m_shout.get());
  m_open = false;
}

} // namespace stream
