#pragma once

#include "interfaces/ChatMonitor.h"
#include "interfaces/EventLoop.h"
#include "interfaces/Subscription.h"

#include <cstdint>
#include <memory>

namespace platform {
class EventLoop;
}
namespace aolclient {
class ChatClient;
}

namespace chatscan {

/**
 * The chat monitor on the chat client's room. It hears each line as the client shows it, with the
 * speaker the client knows, so no text inside a line can pose as another speaker. A line reported
 * after the client signed on under another name is dropped: it was shown to another session, and
 * its speaker may now bear the signed-on name.
 */
class ChatScanner final : public ChatMonitor {
public:
  ChatScanner(platform::EventLoop& loop, aolclient::ChatClient& client);
  ~ChatScanner() override;

  void StartScan() override;
  void StopScan() override;
  bool Scanning() const override { return m_scanning; }

private:
  void LineShown(const QString& speaker, const QString& text);

  platform::EventLoop& m_loop;
  aolclient::ChatClient& m_client;
  bool m_scanning = false;
  // Bumped by every StartScan and StopScan: a queued line belongs to the scan that saw it.
  std::uint64_t m_generation = 0;
  // Last, so that they end first: the lines seen, and their deliveries on the loop.
  platform::Subscription m_linesSeen;
  platform::Posts m_posts{m_loop};
};

} // namespace chatscan
