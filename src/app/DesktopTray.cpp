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

} // namespace

DesktopTray::DesktopTray(Actions actions) : m_actions(std::move(actions))
{
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return;
  m_menu = std::make_unique<QMenu>();
  m_menu->addAction(QMenu::tr("Show &chat"), [this] { m_actions.showChat(); });
  m_menu->addAction(QMenu::tr("Show &panel"), [this] { m_actions.showPanel(); });
  m_menu->addSeparator();
  m_menu->addAction(QMenu::tr("&Quit"), [this] { m_actions.quit(); });
  m_icon = std::make_unique<QSystemTrayIcon>(QIcon(QPixmap::fromImage(Emblem(kIconSize))));
  m_icon->setContextMenu(m_menu.get());
  m_icon->setToolTip(kWindowTitle);
  QObject::connect(m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (reason == QSystemTrayIcon::Trigger)
                       m_actions.showChat();
                   });
  m_icon->show();
}

DesktopTray::~DesktopTray() = default;

void DesktopTray::SetNowPlaying(const QString& text)
{
  if (m_icon)
    m_icon->setToolTip(text.isEmpty() ? kWindowTitle : kWindowTitle + u'\n' + text);
}
