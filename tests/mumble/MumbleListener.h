#pragma once

#include "support/PythonPeer.h"

#include <QString>
#include <QStringList>

/**
 * Another user of the Mumble test server: a small client of its own in Python (python3-protobuf for
 * the messages, libopus through ctypes for the voice), not tunzel's code, scripted by the test and
 * reporting everything it sees as JSON events ("ev" naming the kind; see mumble_listener.py).
 */
class MumbleListener : public PythonPeer {
public:
  /** `source`: the loopback address it connects from (another than tunzel's, as a user elsewhere); empty: any. */
  MumbleListener(platform::QtEventLoop& loop, quint16 port, const QString& name, const QString& password = {},
                 const QString& source = {});

  /** Waits until the server has let the listener in; false (with `error`) when it did not. */
  bool Synced(double seconds = 60.0);
  /** Makes the channels of `path` that are missing, and waits until they are there. */
  bool Make(const QString& path, double seconds = 60.0);
  /** Moves into the channel of `path` and waits until the server confirms it. */
  bool Join(const QString& path, double seconds = 60.0);
  void Say(const QString& text);
  void Kick(const QString& name, const QString& reason, bool ban = false);
  void Move(const QString& name, const QString& path);
  /** Registers the user `name` on the server by its certificate (the SuperUser may). */
  void Register(const QString& name);

  /** The text messages from `name`, in order, exactly as they came (HTML and all). */
  QStringList TextsFrom(const QString& name) const;
  bool WaitForTexts(const QString& name, int count, double seconds = 60.0);
  /** The session of the user `name` as last seen, or -1. */
  qint64 SessionOf(const QString& name) const;
  /** The channel id the user `name` stands in, as last seen, or -1. */
  qint64 ChannelOf(const QString& name) const;
  qint64 ChannelNamed(const QString& name) const;

  QString name;
};
