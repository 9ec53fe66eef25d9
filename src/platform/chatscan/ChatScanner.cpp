#include "platform/chatscan/ChatScanner.h"

#include "interfaces/EventLoop.h"
#include "platform/aolclient/ChatClient.h"

namespace chatscan {

ChatScanner::ChatScanner(platform::EventLoop& loop, aolclient::ChatClient& client)
    : m_loop(loop), m_client(client),
      m_linesSeen(
          client.SubscribeLines([this](const QString& speaker, const QString& text) { LineShown(speaker, text); }))
{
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
  m_posts.Post([this, generation = m_generation, signedOn = m_client.ScreenName(), speaker, text] {
    if (m_scanning && m_generation == generation && m_client.ScreenName() == signedOn)
      RaiseChatMsg(speaker, text);
  });
}

} // namespace chatscan
