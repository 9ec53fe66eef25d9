#pragma once

#include <QString>

#include <functional>

/**
 * The chat monitor behind Chat1, Chat2 and Chat3: while it scans, it raises ChatMsg once for every
 * new line of the current chat room, in room order, as a posted event of the user-interface thread.
 */
class ChatMonitor {
public:
  using Handler = std::function<void(const QString& Screen_Name, const QString& What_Said)>;

  ChatMonitor() = default;
  virtual ~ChatMonitor() = default;
  ChatMonitor(const ChatMonitor&) = delete;
  ChatMonitor& operator=(const ChatMonitor&) = delete;

  /** From now on, lines shown after this call are reported. May be called from inside a handler. */
  virtual void StartScan() = 0;
  /** From now on nothing is reported until the next StartScan, not even lines already queued. */
  virtual void StopScan() = 0;
  virtual bool Scanning() const = 0;

  /** The ChatMsg event's handler. */
  void SetHandler(Handler handler) { m_handler = std::move(handler); }

protected:
  void RaiseChatMsg(const QString& Screen_Name, const QString& What_Said)
  {
    if (m_handler)
      m_handler(Screen_Name, What_Said);
  }

private:
  Handler m_handler;
};
