#pragma once

#include "platform/stream/IcecastConnection.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

namespace platform {
class Settings;
}

/** The stream as the command line or the settings file name it, before anything is read. */
struct StreamChoice {
  /** `icecast://HOST[:PORT]/MOUNT` or `icecasts://...`; empty: no stream. */
  QString url;
  QString bitrate;
  /** "mp3" or "opus" (in any case); empty: MP3. */
  QString codec;
  QString passwordFile;
  QString publicUrl;
  /** A PEM file of CA certificates trusted for TLS (the same --ca-file as the chat network's). */
  QString caFile;
  /** The station as directories and players name it; empty: "tunzel", and nothing else said. */
  QString name;
  QString genre;
  QString description;
  /** The station's own web address (http:// or https://). */
  QString stationUrl;
  /** "1", "true", "yes" or "on": listed on public directories (YP); anything else false, empty unlisted. */
  QString listed;
};

/**
 * The settings file's keys: stream, stream-bitrate, stream-codec, stream-password-file, stream-public-url, ca-file,
 * stream-name, stream-genre, stream-description, stream-url, stream-public.
 */
StreamChoice StreamChoiceFromSettings(const platform::Settings& settings);

/** The environment variable that may hold the source password. */
inline constexpr char kStreamPasswordVariable[] = "TUNZEL_STREAM_PASSWORD";

/** A chosen stream, read and checked: where to send, and the address listeners open. */
struct StreamSetup {
  stream::StreamConfig config;
  QString listenUrl;
};

/**
 * Checks `choice` and reads its password: from the password file's first line or, without a file,
 * from TUNZEL_STREAM_PASSWORD. Nothing, with `error` saying what is wrong, for a malformed address,
 * a codec other than mp3 or opus, a bit rate that is not one of MP3's from 64 to 320 kbit/s (for
 * Opus, a whole number from 16 to 510 kbit/s), a file that cannot be read, no password,
 * a malformed public address or station address, a station's name, genre or description with a
 * control character in it or longer than 200 characters, or a stream-public that is no yes or no. A password file that
 * its group or others may read gets a one-line warning on standard error, and is used. The variable is zeroed and
 * removed from the environment once read. Nothing said ever holds the password, and the stream wipes it once it has
 * handed it to libshout.
 */
std::optional<StreamSetup> MakeStreamSetup(const StreamChoice& choice, QString& error);

/** The stream's options of the command line (--ca-file is the chat network's too, and main's). */
struct StreamCommandLine {
  StreamCommandLine();

  void AddTo(QCommandLineParser& parser) const;
  /** The settings' choice, with what the command line sets instead (all but the CA file). */
  StreamChoice Choice(const QCommandLineParser& parser, const platform::Settings& settings) const;
  /**
   * The stream chosen by the command line (`caFile` being main's --ca-file) and the settings, set up
   * into `stream` with MakeStreamSetup; `stream` stays empty when no address is given. False, with
   * `error`, when the choice cannot be set up.
   */
  bool SetUp(const QCommandLineParser& parser, const QCommandLineOption& caFile, const platform::Settings& settings,
             std::optional<StreamSetup>& stream, QString& error) const;

  QCommandLineOption url;
  QCommandLineOption bitrate;
  QCommandLineOption codec;
  QCommandLineOption passwordFile;
  QCommandLineOption publicUrl;
  QCommandLineOption name;
  QCommandLineOption genre;
  QCommandLineOption description;
  QCommandLineOption stationUrl;
  QCommandLineOption listed;
};
