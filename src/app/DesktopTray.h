#pragma once

#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QMenu;
class QSystemTrayIcon;

/**
 * tunzel's icon in the desktop's system tray, where there is one (or comes to be one): its menu shows the chat window
 * or the panel, or quits; its tooltip says what plays.
 */
class DesktopTray {
public:
  struct Actions {
    std::function<void()> showChat;
    std::function<void()> showPanel;
    std::function<void()> quit;
  };

  /** Shows the icon when the desktop has a tray, or as soon as one appears. */
  explicit DesktopTray(Actions actions);
  ~DesktopTray();
  DesktopTray(const DesktopTray&) = delete;
  DesktopTray& operator=(const DesktopTray&) = delete;

  /**
   * The tooltip's lines after the program's name: `notice`, something the owner should know (such
   * as that nobody hears the song), then what plays; each empty for none.
   */
  void SetNowPlaying(const QString& text, const QString& notice = QString());

private:
  void Show();

  Actions m_actions;
  QString m_toolTip;
  /** Asks now and then whether a tray has come, while there is none. */
  QTimer m_watch;
  std::unique_ptr<QMenu> m_menu;
  std::unique_ptr<QSystemTrayIcon> m_icon;
};
