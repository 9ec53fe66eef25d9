/*
 * Keeps two things in the user's folder: the client's key and certificate, and the fingerprints
 * pinned for servers. LoadIdentity reads the PEM file, or makes one with OpenSSL on first use, and
 * parses the same text with Qt either way. KnownServers holds only a path and goes back to its
 * file on each call. Both files are written through WritePrivateFile, which replaces the old
 * content in one step.
 */
#include "platform/mumble/MumbleIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mumble {

namespace {

constexpr int kKeyBits = 2048;
// Twenty years of 365 days, 630720000 seconds, which fits even a 32-bit long.
constexpr long kValidSeconds = 20L * 365 * 24 * 3600;

// The three deleters let unique_ptr release OpenSSL's objects by OpenSSL's own functions on every
// way out of MakeIdentityPem.
struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateDeleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// The bytes are copied because `data` points into memory that goes away with the BIO.
QByteArray BioText(BIO* bio)
{
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? QByteArray(data, static_cast<qsizetype>(size)) : QByteArray();
}

/** A new key and a self-signed certificate for `name`, both PEM; empty, with `error`, when OpenSSL fails. */
QByteArray MakeIdentityPem(const QString& name, QString& error)
{
  std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_RSA_gen(kKeyBits));
  std::unique_ptr<X509, CertificateDeleter> certificate(X509_new());
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!key || !certificate || !bio) {
    error = QStringLiteral("cannot make a client certificate: OpenSSL could not make a key");
    return QByteArray();
  }
  unsigned char serial[8];
  RAND_bytes(serial, sizeof serial);
  // With the top bit cleared the number stays below 2^63, so the serial needs no extra leading
  // zero byte to count as positive.
  serial[0] &= 0x7F;
  std::uint64_t number = 0;
  for (unsigned char b : serial)
    number = (number << 8) | b;
  const QByteArray common = name.toUtf8();
  X509_NAME* subject = X509_get_subject_name(certificate.get());
  // The chain stops at the first failure, and its order matters: the issuer is copied from the
  // finished subject, and the signature comes after every field it covers. Version 2 stands for
  // X.509 v3, as counting starts at 0. The key is written without a passphrase, so the file's mode
  // is what protects it.
  const bool made = X509_set_version(certificate.get(), 2) == 1 &&
                    ASN1_INTEGER_set_uint64(X509_get_serialNumber(certificate.get()), number) == 1 &&
                    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), 0) != nullptr &&
                    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), kValidSeconds) != nullptr &&
                    X509_set_pubkey(certificate.get(), key.get()) == 1 &&
                    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8,
                                               reinterpret_cast<const unsigned char*>(common.constData()),
                                               static_cast<int>(common.size()), -1, 0) == 1 &&
                    X509_set_issuer_name(certificate.get(), subject) == 1 &&
                    X509_sign(certificate.get(), key.get(), EVP_sha256()) > 0 &&
                    PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                    PEM_write_bio_X509(bio.get(), certificate.get()) == 1;
  if (!made) {
    error = QStringLiteral("cannot make a client certificate: OpenSSL failed");
    return QByteArray();
  }
  return BioText(bio.get());
}

/** Writes `content` to `path` through a new file of mode 0600, put in place at once; false, with `error`, on failure.
 */
bool WritePrivateFile(const QString& path, const QByteArray& content, QString& error)
{
  // The new file lies beside the old one, because rename works only within one file system.
  const QByteArray temporary = QFile::encodeName(path + QStringLiteral(".new"));
  ::unlink(temporary.constData());
  // O_EXCL insists on a file made here, so a leftover's wider mode or a symbolic link at that name
  // is not taken over.
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  qsizetype written = 0;
  // write may take only part of the content or be interrupted by a signal, so it goes on from what
  // was written.
  while (written < content.size()) {
    const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    written += n;
  }
  // Synced before the rename, so that after a crash the name does not lead to content that never
  // reached the disk.
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  // Until the rename succeeds the old file stays as it was; on failure only the temporary one is
  // removed.
  if (written != content.size() || !synced ||
      ::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
    error = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ::unlink(temporary.constData());
    return false;
  }
  return true;
}

// An existing folder keeps its permissions; for a new path only the last folder is narrowed to its
// owner.
bool MakeFolder(const QString& dir, QString& error)
{
  if (QFileInfo(dir).isDir())
    return true;
  if (!QDir().mkpath(dir) || !QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
    error = QStringLiteral("cannot make the folder %1").arg(dir);
    return false;
  }
  return true;
}

} // namespace

QString IdentityFile(const QString& dir) { return dir + QStringLiteral("/mumble-identity.pem"); }

QString KnownServersFile(const QString& dir) { return dir + QStringLiteral("/mumble-servers"); }

std::optional<Identity> LoadIdentity(const QString& dir, const QString& name, QString& error)
{
  const QString path = IdentityFile(dir);
  QByteArray pem;
  // An existing file is never replaced, even when it cannot be parsed: a new key would make the
  // client a stranger to servers that know the old one.
  if (QFile::exists(path)) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::stat(encoded.constData(), &status) == 0 && (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
      ::chmod(encoded.constData(), S_IRUSR | S_IWUSR);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("%1: %2").arg(path, file.errorString());
      return std::nullopt;
    }
    pem = file.readAll();
  } else {
    if (!MakeFolder(dir, error))
      return std::nullopt;
    pem = MakeIdentityPem(name, error);
    if (pem.isEmpty() || !WritePrivateFile(path, pem, error))
      return std::nullopt;
  }
  Identity identity;
  identity.key = QSslKey(pem, QSsl::Rsa, QSsl::Pem);
  // Keys made here are RSA; the second try accepts an EC key that the user put in the file.
  if (identity.key.isNull())
    identity.key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
  const QList<QSslCertificate> certificates = QSslCertificate::fromData(pem, QSsl::Pem);
  if (identity.key.isNull() || certificates.isEmpty()) {
    error = QStringLiteral("%1: no key and certificate in it; remove it to have a new one made").arg(path);
    return std::nullopt;
  }
  // The first certificate counts, so in a file with a chain the client's own has to come first.
  identity.certificate = certificates.first();
  return identity;
}

// The first line for the address decides, and letter case in the fingerprint does not matter.
// `pinned` is set for Known as well as Changed, and left alone for FirstUse.
KnownServers::Verdict KnownServers::Check(const QString& address, const QByteArray& fingerprint,
                                          QByteArray& pinned) const
{
  QFile file(m_file);
  if (!file.open(QIODevice::ReadOnly))
    return Verdict::FirstUse;
  const QByteArray key = address.toUtf8();
  while (!file.atEnd()) {
    const QList<QByteArray> fields = file.readLine().trimmed().split(' ');
    // Blank lines and lines without exactly two fields are passed over.
    if (fields.size() == 2 && fields[0] == key) {
      pinned = fields[1].toLower();
      return pinned == fingerprint.toLower() ? Verdict::Known : Verdict::Changed;
    }
  }
  return Verdict::FirstUse;
}

// Rewrites the whole file without the address's earlier lines and adds the new one at the end, so
// each address remembered has a single line.
bool KnownServers::Remember(const QString& address, const QByteArray& fingerprint, QString& error) const
{
  if (!MakeFolder(QFileInfo(m_file).absolutePath(), error))
    return false;
  QByteArray content;
  QFile file(m_file);
  if (file.open(QIODevice::ReadOnly)) {
    // The space ends the address; without it, "host:6473" would also remove the line of
    // "host:64738".
    const QByteArray key = address.toUtf8() + ' ';
    while (!file.atEnd()) {
      const QByteArray line = file.readLine();
      if (!line.startsWith(key))
        content += line.endsWith('\n') ? line : line + '\n';
    }
    file.close();
  }
  content += address.toUtf8() + ' ' + fingerprint.toLower() + '\n';
  return WritePrivateFile(m_file, content, error);
}

// "ab12cd" becomes "AB:12:CD"; an odd digit at the end is left out.
QString ShownFingerprint(const QByteArray& hex)
{
  QStringList pairs;
  for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
    pairs << QString::fromLatin1(hex.mid(i, 2)).toUpper();
  return pairs.join(u':');
}

} // namespace mumble
