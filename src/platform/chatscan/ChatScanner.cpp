/*
 * Passes lines the chat client shows on to RaiseChatMsg through the event loop, testing the scan
 * state when a line arrives and again when its event runs.
 */
#include "platform/chatscan/ChatScanner.h"

#include "interfaces/EventLoop.h"
#include "platform/aolclient/ChatClient.h"

namespace chatscan {

ChatScanner::ChatScanner(platform::EventLoop& loop, aolclient::ChatClient& client)
    : m_loop(loop), m_client(client), m_self(std::make_shared<ChatScanner*>(this))
{
  // A captured `this` would dangle if the client outlived the scanner; once m_self is destroyed,
  // lock() gives null.
  std::weak_ptr<ChatScanner*> self = m_self;
  client.AddLineObserver([self](const QString& speaker, const QString& text) {
    if (auto alive = self.lock())
      (*alive)->LineShown(speaker, text);
  });
}

ChatScanner::~ChatScanner() = default;

void ChatScanner::StartScan()
{
  // A repeated start keeps the generation, so lines already queued still get through.
  if (!m_scanning) {
    m_scanning = true;
    ++m_generation;
  }
}

void ChatScanner::StopScan()
{
  if (m_scanning) {
    m_scanning = false;
    ++m_generation;
  }
}

void ChatScanner::LineShown(const QString& speaker, const QString& text)
{
  if (!m_scanning)
    return;
  // Never raised from inside the call that showed the line: handlers run as events of their own.
  std::weak_ptr<ChatScanner*> self = m_self;
  m_loop.Post([self, generation = m_generation, signedOn = m_client.ScreenName(), speaker, text] {
    auto alive = self.lock();
    if (!alive)
      return;
    ChatScanner* scanner = *alive;
    // A line queued at generation 1 is dropped after a stop (2) and restart (3), though m_scanning
    // is true again.
    if (scanner->m_scanning && scanner->m_generation == generation && scanner->m_client.ScreenName() == signedOn)
      scanner->RaiseChatMsg(speaker, text);
  });
}

} // namespace chatscan
