#include "widgets/clientwindow/ClientWindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>

namespace clientwindow {

namespace {

/** The transcripts given the interface below; a browser's address stays here only while it lives. */
QSet<QObject*>& Transcripts()
{
  static QSet<QObject*> transcripts;
  return transcripts;
}

/**
 * The transcript as a read-only text: the role of a text field, read-only and multi-line, with
 * the text interface and without the editable text one.
 */
class TranscriptInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TranscriptInterface(QTextBrowser* browser) : QAccessibleWidget(browser, QAccessible::EditableText) {}

  QAccessible::State state() const override
  {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    s.editable = false;
    s.multiLine = true;
    s.selectableText = true;
    return s;
  }

  QString text(QAccessible::Text t) const override
  {
    if (t == QAccessible::Value)
      return Browser()->document()->toPlainText();
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType type) override
  {
    if (type == QAccessible::TextInterface)
      return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // QAccessibleTextInterface
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override
  {
    const QTextCursor cursor = Browser()->textCursor();
    if (selectionIndex != 0 || !cursor.hasSelection()) {
      *startOffset = *endOffset = 0;
      return;
    }
    *startOffset = cursor.selectionStart();
    *endOffset = cursor.selectionEnd();
  }
  int selectionCount() const override { return Browser()->textCursor().hasSelection() ? 1 : 0; }
  void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
  void removeSelection(int selectionIndex) override
  {
    if (selectionIndex != 0)
      return;
    QTextCursor cursor = Browser()->textCursor();
    cursor.clearSelection();
    Browser()->setTextCursor(cursor);
  }
  void setSelection(int selectionIndex, int startOffset, int endOffset) override
  {
    if (selectionIndex != 0)
      return;
    QTextCursor cursor = Browser()->textCursor();
    cursor.setPosition(Clamped(startOffset));
    cursor.setPosition(Clamped(endOffset), QTextCursor::KeepAnchor);
    Browser()->setTextCursor(cursor);
  }
  int cursorPosition() const override { return Browser()->textCursor().position(); }
  void setCursorPosition(int position) override
  {
    QTextCursor cursor = Browser()->textCursor();
    cursor.setPosition(Clamped(position));
    Browser()->setTextCursor(cursor);
  }
  QString text(int startOffset, int endOffset) const override
  {
    const int start = Clamped(startOffset);
    const int end = Clamped(endOffset);
    return end <= start ? QString() : Browser()->document()->toPlainText().mid(start, end - start);
  }
  int characterCount() const override { return std::max(Browser()->document()->characterCount() - 1, 0); }
  QRect characterRect(int offset) const override
  {
    QTextCursor cursor(Browser()->document());
    cursor.setPosition(Clamped(offset));
    QRect rect = Browser()->cursorRect(cursor);
    const QChar character = Browser()->document()->characterAt(cursor.position());
    rect.setWidth(std::max(QFontMetrics(cursor.charFormat().font()).horizontalAdvance(character), 1));
    return QRect(Browser()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override
  {
    const QPoint inView = Browser()->viewport()->mapFromGlobal(point);
    if (!Browser()->viewport()->rect().contains(inView))
      return -1;
    return Browser()->cursorForPosition(inView).position();
  }
  void scrollToSubstring(int startIndex, int endIndex) override
  {
    setSelection(0, startIndex, endIndex);
    Browser()->ensureCursorVisible();
  }
  QString attributes(int offset, int* startOffset, int* endOffset) const override
  {
    *startOffset = *endOffset = Clamped(offset);
    return QString();
  }

private:
  QTextBrowser* Browser() const { return static_cast<QTextBrowser*>(widget()); }
  int Clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

/** The announcers made; an address stays here only while its widget lives. */
QSet<QObject*>& Announcers()
{
  static QSet<QObject*> announcers;
  return announcers;
}

const char* const kAnnouncement = "announcement";

/** An announcer: a notification whose name is the latest announcement. */
class AnnouncerInterface final : public QAccessibleWidget {
public:
  explicit AnnouncerInterface(QWidget* announcer) : QAccessibleWidget(announcer, QAccessible::Notification) {}

  QString text(QAccessible::Text t) const override
  {
    if (t == QAccessible::Name)
      return widget()->property(kAnnouncement).toString();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override
  {
    // Never drawn, and shown all the same to those who read it.
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = false;
    s.offscreen = false;
    s.focusable = false;
    return s;
  }
};

QAccessibleInterface* TranscriptFactory(const QString&, QObject* object)
{
  if (Transcripts().contains(object))
    return new TranscriptInterface(static_cast<QTextBrowser*>(object));
  if (Announcers().contains(object))
    return new AnnouncerInterface(static_cast<QWidget*>(object));
  return nullptr;
}

void InstallFactory()
{
  static const bool installed = [] {
    QAccessible::installFactory(&TranscriptFactory);
    return true;
  }();
  (void)installed;
}

// The object kept quiet, and the handler that was there before the quiet began.
QObject* g_quiet = nullptr;
QAccessible::UpdateHandler g_outerHandler = nullptr;

void PassOn(QAccessibleEvent* event);

/** Drops what `g_quiet` tells, passes the rest on to where it went before. */
void QuietHandler(QAccessibleEvent* event)
{
  if (g_quiet != nullptr && event->object() == g_quiet)
    return;
  PassOn(event);
}

void PassOn(QAccessibleEvent* event)
{
  // The toolkit gives an event to the installed handler or, with none, to the platform's bridge:
  // with the outer handler back in place for the moment, the event takes its usual road.
  QAccessible::installUpdateHandler(g_outerHandler);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(&QuietHandler);
}

} // namespace

void InstallTranscriptAccessibility(QTextBrowser* transcript)
{
  InstallFactory();
  Transcripts().insert(transcript);
  QObject::connect(transcript, &QObject::destroyed, [transcript] { Transcripts().remove(transcript); });
  // A widget being built tells of its changes, and Qt makes and keeps its usual interface then:
  // that one goes, so that the next reader gets this one.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(transcript);
  if (made != nullptr && dynamic_cast<TranscriptInterface*>(made) == nullptr)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

QWidget* MakeAnnouncer(QWidget* window)
{
  InstallFactory();
  auto* announcer = new QWidget(window);
  announcer->setObjectName(QStringLiteral("announcer"));
  announcer->setFocusPolicy(Qt::NoFocus);
  announcer->hide();
  Announcers().insert(announcer);
  QObject::connect(announcer, &QObject::destroyed, [announcer] { Announcers().remove(announcer); });
  return announcer;
}

void Announce(QWidget* announcer, const QString& text)
{
  if (!QAccessible::isActive())
    return;
  // Kept in a property: setting the accessible name would tell of a name change besides.
  announcer->setProperty(kAnnouncement, text);
  QAccessibleEvent appeared(announcer, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&appeared);
}

QuietAccessibility::QuietAccessibility(QObject* quiet) : m_outer(g_quiet)
{
  if (g_quiet == nullptr)
    g_outerHandler = QAccessible::installUpdateHandler(&QuietHandler);
  g_quiet = quiet;
}

QuietAccessibility::~QuietAccessibility()
{
  g_quiet = m_outer;
  if (g_quiet == nullptr)
    QAccessible::installUpdateHandler(g_outerHandler);
}

} // namespace clientwindow
