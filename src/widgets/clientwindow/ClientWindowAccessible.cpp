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

QAccessibleInterface* TranscriptFactory(const QString&, QObject* object)
{
  if (Transcripts().contains(object))
    return new TranscriptInterface(static_cast<QTextBrowser*>(object));
  return nullptr;
}

} // namespace

void InstallTranscriptAccessibility(QTextBrowser* transcript)
{
  static const bool installed = [] {
    QAccessible::installFactory(&TranscriptFactory);
    return true;
  }();
  (void)installed;
  Transcripts().insert(transcript);
  QObject::connect(transcript, &QObject::destroyed, [transcript] { Transcripts().remove(transcript); });
  // A widget being built tells of its changes, and Qt makes and keeps its usual interface then:
  // that one goes, so that the next reader gets this one.
  QAccessibleInterface* made = QAccessible::queryAccessibleInterface(transcript);
  if (made != nullptr && dynamic_cast<TranscriptInterface*>(made) == nullptr)
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace clientwindow
