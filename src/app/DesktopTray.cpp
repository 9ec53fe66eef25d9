#include "app/DesktopTray.h"

#include "form/Titles.h"
#include "widgets/panel/PanelFace.h"

#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

constexpr int kIconSize = 32;
/** How often a desktop without a tray is asked again whether one has come, in milliseconds. */
constexpr int kTrayWatchMs = 3000;

} // namespace

DesktopTray::DesktopTray(Actions actions) : m_actions(std::move(actions))
{
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    Show();
    return;
  }
  // A desktop's tray may start after tunzel (its panel comes up later, or is restarted): the icon
  // docks once there is one.
  m_watch.setInterval(kTrayWatchMs);
  QObject::connect(&m_watch, &QTimer::timeout, &m_watch, [this] {
    if (!QSystemTrayIcon::isSystemTrayAvailable())
      return;
    m_watch.stop();
    Show();
  });
  m_watch.start();
}

void DesktopTray::Show()
{
  m_menu = std::make_unique<QMenu>();
  m_menu->addAction(QMenu::tr("Show &chat"), [this] { m_actions.showChat(); });
  m_menu->addAction(QMenu::tr("Show &panel"), [this] { m_actions.showPanel(); });
  m_menu->addSeparator();
  m_menu->addAction(QMenu::tr("&Quit"), [this] { m_actions.quit(); });
  m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(Emblem(kIconSize))));
  m_icon->setContextMenu(m_menu.get());
  m_icon->setToolTip(m_toolTip.isEmpty() ? kWindowTitle : m_toolTip);
  QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger)
                       m_actions.showChat();
                   });
  m_icon->show();
}

DesktopTray::~DesktopTray() = default;

void DesktopTray::SetNowPlaying(const QString& text, const QString& notice)
{
  QString tip = kWindowTitle;
  for (const QString& line : {notice, text})
    if (!line.isEmpty())
      tip += u'\n' + line;
  m_toolTip = tip;
  if (m_icon)
    m_icon->setToolTip(tip);
}
