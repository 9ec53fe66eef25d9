/*
 * Drives one libshout handle as an Icecast source in non-blocking mode and turns libshout's result
 * codes into the four Status values. The constructor sets the handle up once; after that Open
 * starts an attempt, repeated Poll calls carry it on, and Send passes encoded bytes while Queued
 * tells how many still wait. A failing libshout call in Open, Poll or Send ends in Fail, which
 * records the words and closes the connection, so the same object can be opened again. With TLS,
 * libshout calls back during the handshake and OpenSSL judges the certificate chain here.
 */
#include "platform/stream/IcecastConnection.h"

#include <shout/shout.h>

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdlib>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second test
// is nested because a preprocessor without __has_feature could not parse the call in the same
// condition.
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
  // The library is set up once per process, before the first shout_new, even when connections are
  // made on several threads.
  static std::once_flag once;
  std::call_once(once, [] { shout_init(); });
}

// Needs a live handle: the default case reads the error text that libshout keeps in it.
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

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct StoreDeleter {
  void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextDeleter {
  void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
// Frees the stack together with the certificates in it, so a pointer taken from the stack must not
// be used after it or freed separately.
struct CertificatesDeleter {
  void operator()(STACK_OF(X509) * certificates) const { sk_X509_pop_free(certificates, X509_free); }
};

/**
 * Judges the server's certificate chain (PEM, the server's own first) for `host`: signed by a CA
 * the system trusts or `caFile` holds, and naming the host, an IP address among the certificate's
 * IP addresses, a name among its names.
 */
bool CertificateNames(const char* chain, const std::string& host, const std::string& caFile)
{
  // A length of -1 makes OpenSSL read up to the terminating NUL; the buffer is not copied, so
  // `chain` must outlive `bio`.
  const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(chain, -1));
  const std::unique_ptr<STACK_OF(X509), CertificatesDeleter> certificates(sk_X509_new_null());
  if (!bio || !certificates)
    return false;
  // Each certificate read passes into the stack's ownership. The loop ends at the first read that
  // yields none, normally the end of the text.
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr))
    sk_X509_push(certificates.get(), certificate);
  if (sk_X509_num(certificates.get()) == 0)
    return false;
  X509* leaf = sk_X509_value(certificates.get(), 0);
  const std::unique_ptr<X509_STORE, StoreDeleter> store(X509_STORE_new());
  const std::unique_ptr<X509_STORE_CTX, StoreContextDeleter> context(X509_STORE_CTX_new());
  // `caFile` adds to the system's CAs and does not replace them. The certificates the server sent
  // only help to build the path to a CA; being in this list does not make them trusted.
  if (!store || !context || X509_STORE_set_default_paths(store.get()) != 1 ||
      (!caFile.empty() && X509_STORE_load_locations(store.get(), caFile.c_str(), nullptr) != 1) ||
      X509_STORE_CTX_init(context.get(), store.get(), leaf, certificates.get()) != 1)
    return false;
  // A certificate issued for other uses only, such as client authentication, fails the
  // verification.
  X509_VERIFY_PARAM_set_purpose(X509_STORE_CTX_get0_param(context.get()), X509_PURPOSE_SSL_SERVER);
  if (X509_verify_cert(context.get()) != 1)
    return false;
  // Parsing only decides what kind of host this is; the bytes are not used afterwards. Sixteen
  // bytes hold the longer form, IPv6.
  unsigned char address[16];
  if (::inet_pton(AF_INET, host.c_str(), address) == 1 || ::inet_pton(AF_INET6, host.c_str(), address) == 1)
    return X509_check_ip_asc(leaf, host.c_str(), 0) == 1;
  // A wildcard must be a whole label: "*.example.org" matches "radio.example.org", but
  // "r*.example.org" does not.
  return X509_check_host(leaf, host.c_str(), host.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) == 1;
}

/**
 * libshout's question whether the server's certificate will do. Its own answer looks at the names
 * only (an IP address is never found among them); this one judges the chain and the host as the
 * title requests do.
 */
template <typename Check>
int CheckPeerCertificate(shout_t* handle, shout_event_t event, void* userdata, va_list)
{
  if (event != SHOUT_EVENT_TLS_CHECK_PEER_CERTIFICATE)
    return SHOUT_CALLBACK_PASS;
  // The constructor registers `m_check` as the user data. Its type is private to the connection,
  // so this free function receives it as a template argument.
  const auto* check = static_cast<const Check*>(userdata);
  char* chain = nullptr;
  if (shout_control(handle, SHOUT_CONTROL_GET_SERVER_CERTIFICATE_CHAIN_AS_PEM, &chain) != SHOUTERR_SUCCESS ||
      chain == nullptr)
    return SHOUTERR_TLSBADCERT;
  const bool good = CertificateNames(chain, check->host, check->caFile);
  // libshout allocates the text for the caller, who must free it.
  std::free(chain);
  return good ? SHOUTERR_SUCCESS : SHOUTERR_TLSBADCERT;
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
    : m_check{config.target.host.toStdString(), config.caFile}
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
  const std::string rate = std::to_string(CodecRate(config.codec));
  const unsigned int format = config.codec == StreamCodec::Opus ? SHOUT_FORMAT_OGG : SHOUT_FORMAT_MP3;
  const bool set =
      shout_set_host(s, host.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_port(s, config.target.port) == SHOUTERR_SUCCESS &&
      shout_set_mount(s, mount.c_str()) == SHOUTERR_SUCCESS && shout_set_user(s, "source") == SHOUTERR_SUCCESS &&
      shout_set_password(s, config.password.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_protocol(s, SHOUT_PROTOCOL_HTTP) == SHOUTERR_SUCCESS &&
      shout_set_content_format(s, format, SHOUT_USAGE_AUDIO, nullptr) == SHOUTERR_SUCCESS &&
      shout_set_agent(s, "tunzel/" TUNZEL_VERSION) == SHOUTERR_SUCCESS &&
      shout_set_meta(s, SHOUT_META_NAME, config.name.c_str()) == SHOUTERR_SUCCESS &&
      (config.genre.empty() || shout_set_meta(s, SHOUT_META_GENRE, config.genre.c_str()) == SHOUTERR_SUCCESS) &&
      (config.description.empty() ||
       shout_set_meta(s, SHOUT_META_DESCRIPTION, config.description.c_str()) == SHOUTERR_SUCCESS) &&
      (config.url.empty() || shout_set_meta(s, SHOUT_META_URL, config.url.c_str()) == SHOUTERR_SUCCESS) &&
      shout_set_audio_info(s, SHOUT_AI_BITRATE, bitrate.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_audio_info(s, SHOUT_AI_SAMPLERATE, rate.c_str()) == SHOUTERR_SUCCESS &&
      shout_set_audio_info(s, SHOUT_AI_CHANNELS, "2") == SHOUTERR_SUCCESS &&
      shout_set_public(s, config.listed ? 1 : 0) == SHOUTERR_SUCCESS &&
      shout_set_nonblocking(s, SHOUT_BLOCKING_NONE) == SHOUTERR_SUCCESS;
  bool tls = true;
  if (config.target.tls) {
    // The callback keeps a pointer to `m_check`, which is declared before `m_shout` and so
    // outlives the handle; the class cannot be copied, so the address stays valid.
    tls = shout_set_tls(s, SHOUT_TLS_RFC2818) == SHOUTERR_SUCCESS &&
          (config.caFile.empty() || shout_set_ca_file(s, config.caFile.c_str()) == SHOUTERR_SUCCESS) &&
          shout_set_callback(s, &CheckPeerCertificate<CertificateCheck>, &m_check) == SHOUTERR_SUCCESS;
  } else {
    tls = shout_set_tls(s, SHOUT_TLS_DISABLED) == SHOUTERR_SUCCESS;
  }
  if (!set || !tls) {
    m_error = std::string("libshout: ") + shout_get_error(s);
    // Without a handle Open returns Failed at every call, while `m_error` keeps the cause. The
    // text is read first because it belongs to the handle.
    m_shout.reset();
  }
}

IcecastConnection::~IcecastConnection() { Close(); }

// The words are taken before Close, while the handle still holds this failure. For
// SHOUTERR_NOCONNECT from shout_open, Reason gives "cannot connect" and Error "shout_open: cannot
// connect".
IcecastConnection::Status IcecastConnection::Fail(int code, const char* call)
{
  m_reason = Describe(code, m_shout.get());
  m_error = std::string(call) + ": " + m_reason;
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
    // Set already while connecting, because Poll gives Failed without it.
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
  // Not connected yet is no failure here, so this can go on answering Connecting; the caller sets
  // the time limit. A failure below is reported as shout_open's, whose attempt this continues.
  if (code == SHOUTERR_BUSY || code == SHOUTERR_RETRY || code == SHOUTERR_UNCONNECTED)
    return Status::Connecting;
  return Fail(code, "shout_open");
}

IcecastConnection::Status IcecastConnection::Send(const unsigned char* data, std::size_t size)
{
  if (!m_open)
    return Status::Failed;
  const int code = shout_send(m_shout.get(), data, size);
  // Busy means that libshout holds the bytes in its queue, so the caller must not send them again.
  // It watches Queued to notice a server that falls behind.
  if (code == SHOUTERR_SUCCESS || code == SHOUTERR_BUSY || code == SHOUTERR_RETRY)
    return Status::Connected;
  return Fail(code, "shout_send");
}

std::size_t IcecastConnection::Queued() const
{
  if (!m_open)
    return 0;
  const ssize_t queued = shout_queuelen(m_shout.get());
  // libshout reports an error as a negative length, which would become a huge number when made
  // unsigned.
  return queued > 0 ? static_cast<std::size_t>(queued) : 0;
}

void IcecastConnection::Close()
{
  // Whether or not it ever connected: libshout keeps the state of a non-blocking open that failed
  // at once, and the next shout_open would then answer "connected" without touching the network.
  if (m_shout)
    shout_close(m_shout.get());
  // The handle and its settings stay for the next Open; Poll and Send answer Failed until then.
  m_open = false;
}

} // namespace stream
