#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

#include <optional>

namespace mumble {

/** The certificate and key by which the server knows tunzel again, so that its name can be registered. */
struct Identity {
  QSslCertificate certificate;
  QSslKey key;
};

/** The file of the client certificate and its key in the user's folder `dir`. */
QString IdentityFile(const QString& dir);
/** The file of the pinned server fingerprints in the user's folder `dir`. */
QString KnownServersFile(const QString& dir);

/**
 * The identity kept in IdentityFile(dir). On first use a key and a self-signed certificate for `name`
 * are made and written there (the folder made for the user alone when missing, the file mode 0600 from
 * its creation); a file that others may read is made 0600. Nothing, with `error`, when the file cannot
 * be read, written or understood.
 */
std::optional<Identity> LoadIdentity(const QString& dir, const QString& name, QString& error);

/**
 * The fingerprints (SHA-256 of the certificate, hex) of the servers whose certificates were accepted on
 * first use: one "HOST:PORT FINGERPRINT" a line. Read afresh for every check, so that a line removed by
 * hand counts at the next connection.
 */
class KnownServers {
public:
  enum class Verdict { FirstUse, Known, Changed };

  explicit KnownServers(QString file) : m_file(std::move(file)) {}

  /** How `fingerprint` stands for `address`; for a change, `pinned` is the fingerprint kept. */
  Verdict Check(const QString& address, const QByteArray& fingerprint, QByteArray& pinned) const;
  /** Keeps `fingerprint` for `address`; false, with `error`, when the file cannot be written. */
  bool Remember(const QString& address, const QByteArray& fingerprint, QString& error) const;

  const QString& File() const { return m_file; }

private:
  QString m_file;
};

/** "AB:CD:..." for the hex fingerprint `hex`, as a person compares it. */
QString ShownFingerprint(const QByteArray& hex);

} // namespace mumble
