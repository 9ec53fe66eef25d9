#pragma once

#include "interfaces/Subscription.h"
#include "system/win32/Win32.h"

#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class Form1;
class PanelLabel;
class QListWidget;
struct Label;
namespace win32 {
class WindowTree;
}

/**
 * The window on the screen: a view of Form1. It draws the face, the labels and the two lists where
 * the form says, follows the form's position, visibility and colours on every Changed(), and hands
 * the mouse and the desktop's activation to the form's handlers. It holds no state of its own.
 *
 * Borderless, above all other windows and without a taskbar button; 176 x 121 pixels, centred on
 * the primary screen when it is made unless a place is given. It never takes the keyboard focus: a
 * click on it leaves the focus where it was, as a tool window's does. Its title shows the program
 * active while any window of the program is. Where the window manager moves it, the form follows.
 */
class Panel final : public QWidget {
  Q_OBJECT
public:
  Panel(Form1& form, win32::WindowTree& desktop, QWidget* parent = nullptr);
  /** Opens at `place` (the top left corner on the screen, in pixels) rather than centred. */
  Panel(Form1& form, win32::WindowTree& desktop, std::optional<QPoint> place, QWidget* parent = nullptr);
  ~Panel() override;

  /** Shows what the form holds now. */
  void Refresh();

protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  using Handler = void (*)(Form1&, int, int, int);

  PanelLabel* AddLabel(const char* name, Handler down, Handler up);
  QListWidget* AddList(const char* name);
  static void ShowLabel(PanelLabel* widget, const Label& label);
  static void ShowList(QListWidget* list, int top, const QStringList& items, int selected, QStringList& shown);
  void HookPosition();
  void OnTopRequested();
  void TakeScreenSize();
  void ShowAgain();

  Form1& m_form;
  win32::WindowTree& m_desktop;
  win32::HWND m_hooked = 0;
  bool m_refreshing = false;
  int m_showRequests = 0;
  /** Places asked of the window manager that it has not reported back yet. */
  std::vector<QPoint> m_asked;
  QPixmap m_face;

  PanelLabel* m_label1;
  PanelLabel* m_label2;
  PanelLabel* m_label3;
  PanelLabel* m_label4;
  PanelLabel* m_label5;
  PanelLabel* m_label6;
  PanelLabel* m_label7;
  QListWidget* m_file1;
  QListWidget* m_lstcoms;
  /** File1's entries as last seen, and their names as the list shows them. */
  QStringList m_file1Entries;
  QStringList m_file1Names;
  QStringList m_file1Shown;
  QStringList m_lstcomsShown;
  platform::Subscription m_formChanges; // last: it ends first
};
