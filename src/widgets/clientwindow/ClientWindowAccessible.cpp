#include "widgets/clientwindow/ClientWindowAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QScrollBar>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <QWindow>

#include <utility>
#include <vector>

namespace clientwindow {

namespace {

/**
 * The transcripts given the interface below, each with the count of its changes so far; a
 * browser's address stays here only while it lives.
 */
QHash<QObject*, quint64>& Transcripts()
{
  static QHash<QObject*, quint64> transcripts;
  return transcripts;
}

/**
 * A link of the transcript, a child of it to assistive technologies: its text is its name, its
 * address its description, and its press does what a click on it does (the transcript's own
 * rule for what may open).
 */
class LinkInterface final : public QAccessibleInterface,
                            public QAccessibleActionInterface,
                            public QAccessibleHyperlinkInterface {
public:
  LinkInterface(QTextBrowser* browser, int start, int end, QString href, QString text)
      : m_browser(browser), m_start(start), m_end(end), m_href(std::move(href)), m_text(std::move(text))
  {
  }

  bool isValid() const override { return m_browser != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_browser ? m_browser->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_browser.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::Link; }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text t) const override
  {
    switch (t) {
    case QAccessible::Name:
      return m_text;
    case QAccessible::Description:
      return m_href;
    default:
      return QString();
    }
  }

  QAccessible::State state() const override
  {
    QAccessible::State s;
    s.linked = true;
    const QRect shown = rect();
    s.invisible = m_browser == nullptr || !m_browser->isVisible();
    s.offscreen = s.invisible || !shown.intersects(QRect(m_browser->viewport()->mapToGlobal(QPoint(0, 0)),
                                                         m_browser->viewport()->size()));
    return s;
  }

  QRect rect() const override
  {
    if (m_browser == nullptr)
      return QRect();
    QTextCursor first(m_browser->document());
    first.setPosition(m_start);
    QTextCursor last(m_browser->document());
    last.setPosition(m_end);
    const QRect from = m_browser->cursorRect(first);
    const QRect to = m_browser->cursorRect(last);
    // A link that wraps onto the next row spans the view's width from where it starts.
    const QRect area = to.top() == from.top()
                           ? from.united(to)
                           : QRect(0, from.top(), m_browser->viewport()->width(), to.bottom() - from.top() + 1);
    return QRect(m_browser->viewport()->mapToGlobal(area.topLeft()), area.size());
  }

  void* interface_cast(QAccessible::InterfaceType type) override
  {
    if (type == QAccessible::ActionInterface)
      return static_cast<QAccessibleActionInterface*>(this);
    if (type == QAccessible::HyperlinkInterface)
      return static_cast<QAccessibleHyperlinkInterface*>(this);
    return nullptr;
  }

  // QAccessibleActionInterface
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& actionName) override
  {
    if (actionName == pressAction() && m_browser != nullptr)
      Q_EMIT m_browser->anchorClicked(QUrl(m_href));
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

  // QAccessibleHyperlinkInterface
  QString anchor() const override { return m_text; }
  QString anchorTarget() const override { return m_href; }
  int startIndex() const override { return m_start; }
  int endIndex() const override { return m_end; }

private:
  QPointer<QTextBrowser> m_browser;
  int m_start;
  int m_end;
  QString m_href;
  QString m_text;
};

/**
 * The transcript as a read-only text: the role of a text field, read-only and multi-line, with
 * the text interface and without the editable text one.
 */
class TranscriptInterface final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TranscriptInterface(QTextBrowser* browser) : QAccessibleWidget(browser, QAccessible::EditableText) {}
  ~TranscriptInterface() override { DropLinks(); }
  TranscriptInterface(const TranscriptInterface&) = delete;
  TranscriptInterface& operator=(const TranscriptInterface&) = delete;

  // The widget's own children (its view and scroll bars) first, then each link, in the text's order.
  int childCount() const override { return QAccessibleWidget::childCount() + static_cast<int>(Links().size()); }
  QAccessibleInterface* child(int index) const override
  {
    const int widgets = QAccessibleWidget::childCount();
    if (index < widgets)
      return QAccessibleWidget::child(index);
    const std::vector<QAccessible::Id>& links = Links();
    const auto at = static_cast<std::size_t>(index - widgets);
    return at < links.size() ? QAccessible::accessibleInterface(links[at]) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override
  {
    const std::vector<QAccessible::Id>& links = Links();
    for (std::size_t i = 0; i < links.size(); ++i)
      if (QAccessible::accessibleInterface(links[i]) == child)
        return QAccessibleWidget::childCount() + static_cast<int>(i);
    return QAccessibleWidget::indexOfChild(child);
  }
  QAccessibleInterface* childAt(int x, int y) const override
  {
    for (const QAccessible::Id id : Links())
      if (QAccessibleInterface* link = QAccessible::accessibleInterface(id); link && link->rect().contains(x, y))
        return link;
    return QAccessibleWidget::childAt(x, y);
  }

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

  /** The links' interfaces as the transcript holds them now; made again after each change of it. */
  const std::vector<QAccessible::Id>& Links() const
  {
    const quint64 changes = Transcripts().value(Browser());
    if (m_linksMade && changes == m_linksAt)
      return m_links;
    DropLinks();
    m_linksMade = true;
    m_linksAt = changes;
    QTextDocument* document = Browser()->document();
    // A link is a run of fragments with the same target, one after the other.
    int start = -1;
    int end = -1;
    QString href;
    const auto keep = [&] {
      if (start < 0)
        return;
      QTextCursor cursor(document);
      cursor.setPosition(start);
      cursor.setPosition(end, QTextCursor::KeepAnchor);
      m_links.push_back(QAccessible::registerAccessibleInterface(
          new LinkInterface(Browser(), start, end, href, cursor.selectedText().simplified())));
      start = -1;
    };
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QTextCharFormat format = fragment.charFormat();
        const QString target = format.isAnchor() ? format.anchorHref() : QString();
        if (target.isEmpty() || target != href || fragment.position() != end)
          keep();
        if (target.isEmpty())
          continue;
        if (start < 0) {
          start = fragment.position();
          href = target;
        }
        end = fragment.position() + fragment.length();
      }
    keep();
    return m_links;
  }
  void DropLinks() const
  {
    for (const QAccessible::Id id : m_links)
      QAccessible::deleteAccessibleInterface(id);
    m_links.clear();
  }

  mutable std::vector<QAccessible::Id> m_links;
  mutable quint64 m_linksAt = 0;
  mutable bool m_linksMade = false;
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
  Transcripts().insert(transcript, 0);
  QObject::connect(transcript, &QObject::destroyed, [transcript] { Transcripts().remove(transcript); });
  // Each change may bring links or take them away: the interface reads them again when next asked.
  QObject::connect(transcript->document(), &QTextDocument::contentsChanged, transcript,
                   [transcript] { ++Transcripts()[transcript]; });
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
