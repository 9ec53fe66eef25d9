#pragma once

#include "interfaces/EventLoop.h"
#include "interfaces/Subscription.h"

#include <QString>

#include <cstdio>
#include <deque>
#include <functional>
#include <map>

namespace platform {
class EventLoop;
}

namespace aolclient {
class ChatClient;
class LocalRoom;
} // namespace aolclient

namespace console {

/**
 * The chat client in a terminal. Each input line is typed by the owner into the room's input box
 * and sent, once the program is idle, like a person who waits for the answer; lines that begin with
 * "/" are the client's own commands. Every line shown in the room is written to the output as the
 * speaker, ":", a tab and the text, its runs of blanks as one space; on a terminal a line longer
 * than a row continues on rows indented by a tab, so that none passes for a line of its own.
 */
class ConsoleFrontEnd {
public:
  /** A console command of the program's own: gets the text after the command word. */
  using Command = std::function<void(const QString& argument)>;

  ConsoleFrontEnd(platform::EventLoop& loop, aolclient::ChatClient& client, aolclient::LocalRoom* room, std::FILE* out,
                  bool raw);
  ConsoleFrontEnd(const ConsoleFrontEnd&) = delete;
  ConsoleFrontEnd& operator=(const ConsoleFrontEnd&) = delete;

  /** Adds "/NAME ARGUMENT" to the commands. */
  void AddCommand(const QString& name, Command command);
  /** Runs once the input has ended and every line before the end has been handled. */
  void SetEndHandler(std::function<void()> handler) { m_onEnd = std::move(handler); }

  /** A line of input arrived (without its line break). */
  void LineArrived(const QString& line);
  /** The input ended. */
  void InputEnded();

  /** The usage text of the console's own commands. */
  static QString Help();

private:
  void Pump();
  /** Starts the wait of "/wait SECONDS"; false (and said on standard error) for a wrong number. */
  bool StartWait(const QString& line);
  /** Executes the next pending line once the program is idle. */
  void ExecuteWhenIdle();
  /** Calls the end handler once the program is idle, unless more input has come by then. */
  void EndWhenIdle();
  void Execute(const QString& line);
  /** Runs the client's own command `word`; false when it is none. */
  bool ClientCommand(const QString& word, const QString& rest);
  void Refuse(const QString& word, const QString& rest);
  void Write(const QString& text);
  /** The width of the terminal written to; 0 when the output is no terminal (or does not say). */
  int TerminalColumns() const;

  platform::EventLoop& m_loop;
  aolclient::ChatClient& m_client;
  aolclient::LocalRoom* m_room;
  std::FILE* m_out;
  bool m_raw;
  bool m_escapes;

  std::deque<QString> m_pending;
  std::map<QString, Command> m_commands;
  std::function<void()> m_onEnd;
  bool m_ended = false;
  bool m_delaying = false;
  bool m_idleRequested = false;
  bool m_finished = false;

  // Last, so that they end first: what the front end observes and has on the loop.
  platform::Subscription m_linesSeen;
  platform::Subscription m_transcriptSeen;
  platform::Subscription m_notesSeen;
  platform::Posted m_wait; // the end of a /wait
  platform::Posted m_idle; // the next line typed, or the end, once the loop is idle
};

} // namespace console
