#include "widgets/clientwindow/ClientWindow.h"

// The client window's keys: Up and Down walk the lines sent, Page Up and Page Down scroll the
// transcript, and what is typed anywhere in the room goes into the input box.

#include "platform/aolclient/ChatClient.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBrowser>

namespace clientwindow {

namespace {

// Up recalls at most this many lines.
constexpr qsizetype kHistoryLines = 500;

/** Whether a key press types into a line: a character, Backspace or Enter, without Ctrl or Alt. */
bool TypesText(const QKeyEvent& key)
{
  if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
    return false;
  switch (key.key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Backspace:
    return true;
  default:
    return !key.text().isEmpty() && key.text().at(0).isPrint();
  }
}

/** Whether a key press walks the lines sent or scrolls the transcript: Up, Down, Page Up, Page Down. */
bool WalksOrScrolls(const QKeyEvent& key)
{
  if (key.modifiers() & ~Qt::KeypadModifier)
    return false;
  switch (key.key()) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
    return true;
  default:
    return false;
  }
}

} // namespace

bool ClientWindow::eventFilter(QObject* watched, QEvent* event)
{
  if (watched == m_transcript->viewport() && event->type() == QEvent::Leave && m_showingLink) {
    m_showingLink = false;
    statusBar()->clearMessage();
  }
  if (event->type() != QEvent::KeyPress)
    return QMainWindow::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if ((watched == m_transcript || watched == m_members) && m_input->isEnabled() &&
      (TypesText(*key) || (watched == m_transcript && WalksOrScrolls(*key)))) {
    // A click into the transcript or the member list leaves the focus there; what is typed then
    // goes into the input box all the same, and in the transcript Up, Down, Page Up and Page Down
    // do what they do in the input box.
    m_input->setFocus(Qt::OtherFocusReason);
    QCoreApplication::sendEvent(m_input, event);
    return true;
  }
  if (watched != m_input)
    return QMainWindow::eventFilter(watched, event);
  if (key->modifiers() & ~Qt::KeypadModifier)
    return false;
  switch (key->key()) {
  case Qt::Key_Up:
    WalkHistory(-1);
    return true;
  case Qt::Key_Down:
    WalkHistory(+1);
    return true;
  case Qt::Key_PageUp:
    m_transcript->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    return true;
  case Qt::Key_PageDown:
    m_transcript->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    return true;
  default:
    return false;
  }
}

void ClientWindow::SendInput()
{
  const QString line = m_input->text();
  if (!line.isEmpty() && (m_history.isEmpty() || m_history.constLast() != line)) {
    m_history.append(line);
    if (m_history.size() > kHistoryLines)
      m_history.removeFirst();
  }
  m_historyAt = m_history.size();
  m_draft.clear();
  m_typed.clear();
  m_client.PressEnter();
}

void ClientWindow::WalkHistory(int step)
{
  const qsizetype to = m_historyAt + step;
  if (to < 0 || to > m_history.size())
    return;
  if (m_historyAt == m_history.size())
    m_draft = m_input->text();
  m_historyAt = to;
  PutInInput(to == m_history.size() ? m_draft : m_history.at(to));
}

void ClientWindow::PutInInput(const QString& text)
{
  m_typed = text;
  m_typedCursor = static_cast<int>(text.size());
  m_client.SetInputText(text);
  SyncInput();
}

} // namespace clientwindow
