#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <memory>

class QCommandLineParser;

namespace platform {
class EventLoop;
class Settings;
} // namespace platform

namespace aolclient {

class RoomBackend;

/** The options of the command line that several parts read: the certificates TLS trusts. */
struct SharedOptions {
  const QCommandLineOption caFile{QStringLiteral("ca-file"), QStringLiteral("Also trust the certificates in FILE."),
                                  QStringLiteral("FILE")};
};

/**
 * A place the room can be: a chat network, or the room in this process. Each brings its options of
 * the command line and their help, its keys of the settings, the code page its room speaks unless
 * the settings choose one, and the room backend of the chat client. The program lists them and
 * chooses one, once.
 */
class Network {
public:
  Network() = default;
  virtual ~Network() = default;
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  /** Its options, in the order --help lists them, the shared ones it reads among them. */
  virtual QList<QCommandLineOption> CommandLineOptions(const SharedOptions& shared) const = 0;
  /** Its keys of the settings file as the usage text lists them, with the separator after; may be empty. */
  virtual QString SettingsKeys() const = 0;
  /** What the usage text says of its room's code page, or empty. */
  virtual QString CodePageNote() const = 0;

  /**
   * Reads the command line and the settings: whether they put the room on this network. True with
   * `error` set when they do but what they give cannot be used. Each warning goes to standard error.
   */
  virtual bool Choose(const QCommandLineParser& parser, const SharedOptions& shared, const platform::Settings& settings,
                      const QString& room, QString& error) = 0;
  /** The ANSI code page of its room when the settings choose none. */
  virtual int DefaultCodePage() const = 0;
  /** Why its room cannot start with `screenName` in `room`, in one line; or empty. */
  virtual QString Refusal(const QString& screenName, const QString& room) const = 0;
  /** Its room, for the chat client; the chosen network's, once. */
  virtual std::unique_ptr<RoomBackend> MakeRoom(platform::EventLoop& loop) const = 0;
};

} // namespace aolclient
