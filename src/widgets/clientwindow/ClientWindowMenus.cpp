#include "widgets/clientwindow/ClientWindow.h"

// The client window's menu and the dialogs it opens.

#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "widgets/panel/FocusRing.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QInputDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace clientwindow {

namespace {

// Room that a title bar takes beside its title: an icon and three buttons, with a margin.
constexpr int kTitleBarButtons = 160;

} // namespace

void ClientWindow::BuildMenus()
{
  QMenu* menu = menuBar()->addMenu(tr("&Client"));
  m_signOn = menu->addAction(tr("Sign &On..."), this, &ClientWindow::AskScreenName);
  m_signOff = menu->addAction(tr("Sign O&ff"), this, [this] { m_client.SignOff(); });
  m_closeWelcome = menu->addAction(tr("Close the &Welcome Window"), this, [this] { m_client.CloseWelcome(); });
  if (m_room) {
    menu->addSeparator();
    m_speakAs = menu->addAction(tr("Speak as &Another Member..."), this, &ClientWindow::AskMemberLine);
  }
  menu->addSeparator();
  // To the program's other window and back by keyboard, as F6 goes between a window's panes.
  m_toPanel = menu->addAction(tr("Go to the &Panel"), this, [this] {
    if (m_openPanel)
      m_openPanel();
  });
  m_toPanel->setObjectName(QStringLiteral("toPanel"));
  m_toPanel->setShortcut(QKeySequence(Qt::Key_F6));
  m_toPanel->setShortcutContext(Qt::WindowShortcut);
  m_toPanel->setVisible(false);
  menu->addSeparator();
  QAction* quit = menu->addAction(tr("&Quit"), this, &ClientWindow::Quit);
  quit->setObjectName(QStringLiteral("quit"));
  quit->setShortcut(QKeySequence::Quit);

  // F10 opens the menu bar, as on the desktops it runs on.
  auto* openMenu = new QAction(this);
  openMenu->setObjectName(QStringLiteral("openMenu"));
  openMenu->setShortcut(QKeySequence(Qt::Key_F10));
  openMenu->setShortcutContext(Qt::WindowShortcut);
  connect(openMenu, &QAction::triggered, this, [this, menu] { menuBar()->setActiveAction(menu->menuAction()); });
  addAction(openMenu);
}

void ClientWindow::AskScreenName()
{
  if (!m_client.ScreenName().isEmpty()) {
    m_client.ShowWelcome();
    return;
  }
  // Asked without a nested event loop, so nothing of the program waits on the dialog.
  auto* dialog = new QInputDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Sign On"));
  dialog->setLabelText(tr("Screen name:"));
  connect(dialog, &QInputDialog::textValueSelected, this, [this](const QString& name) {
    if (!name.trimmed().isEmpty())
      m_client.SignOn(name.trimmed());
  });
  dialog->open();
  (new FocusRing(dialog))->WatchEveryControl();
}

void ClientWindow::AskMemberLine()
{
  auto* dialog = new QDialog(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowTitle(tr("Speak as Another Member"));
  // Wide enough for its title beside the title bar's buttons, whatever those are.
  dialog->setMinimumWidth(dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + kTitleBarButtons);
  auto* form = new QFormLayout(dialog);
  auto* name = new QLineEdit(dialog);
  auto* line = new QLineEdit(dialog);
  form->addRow(tr("Screen name:"), name);
  form->addRow(tr("Says:"), line);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
  form->addRow(buttons);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  connect(dialog, &QDialog::accepted, this, [this, name, line] {
    if (m_room && !name->text().trimmed().isEmpty())
      m_room->MemberSays(name->text().trimmed(), line->text());
  });
  dialog->open();
  (new FocusRing(dialog))->WatchEveryControl();
}

void ClientWindow::Quit()
{
  if (m_quit)
    m_quit();
  else
    close();
}

} // namespace clientwindow
