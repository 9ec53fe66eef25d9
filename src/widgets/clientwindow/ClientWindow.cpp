#include "widgets/clientwindow/ClientWindow.h"

#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "platform/aolclient/RoomBackend.h"
#include "system/win32/CodePage.h"
#include "widgets/clientwindow/ClientWindowAccessible.h"
#include "widgets/clientwindow/RoomLineHtml.h"
#include "widgets/clientwindow/TranscriptRows.h"
#include "widgets/panel/FocusRing.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAction>
#include <QCloseEvent>
#include <QColor>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace clientwindow {

namespace {

// Past kTranscriptLines, the oldest lines go this many at a time, so that dropping them (which lays
// the whole transcript out again) is rare.
constexpr int kDroppedAtOnce = 500;
// A batch shows at least this many lines, and more while it has taken less than kBatchMs.
constexpr int kBatchLines = 64;
constexpr qint64 kBatchMs = 10;

const QString kLineStart = QStringLiteral("<span style=\"white-space:pre-wrap\">");
const QString kLineEnd = QStringLiteral("</span>");
const QString kWrittenColour = QStringLiteral("#606060");
/** The grey of the client's own lines and of history. */
const QString kNoteColour = QStringLiteral("#808080");
// The rows a line wraps onto start this far in, in widths of an "M".
constexpr int kContinuationIndentEms = 2;
// The size the window opens at, where the screen has room for it.
constexpr QSize kOpeningSize{720, 480};
// How long the keyword box's message stays in the status bar.
constexpr int kMessageMs = 6000;

// The transcript's page: white, with black text and blue links, as the room's lines expect.
const QColor kPageColour(0xFF, 0xFF, 0xFF);
const QColor kPageTextColour(0x00, 0x00, 0x00);
const QColor kPageLinkColour(0x00, 0x00, 0xEE);

/** A document that loads nothing: no image, no style sheet, whatever the markup asks for. */
class SealedDocument final : public QTextDocument {
public:
  explicit SealedDocument(QObject* parent) : QTextDocument(parent) {}

protected:
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

/** What a sighted person reads of a line's markup: its text, runs of blanks as one space. */
QString ReadAloud(const QString& html)
{
  SealedDocument document(nullptr);
  document.setHtml(html);
  return document.toPlainText().simplified();
}

/** The transcript: shows the room, follows no link by itself, and loads nothing. */
class TranscriptView final : public QTextBrowser {
public:
  explicit TranscriptView(QWidget* parent) : QTextBrowser(parent)
  {
    setDocument(new SealedDocument(this));
    // Nobody edits the transcript: no undo to keep for every line shown.
    document()->setUndoRedoEnabled(false);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // The room's lines carry fixed colours made for a light page: the page stays light whatever
    // the desktop's theme, and the rest of the window follows the theme.
    QPalette page = palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      page.setColor(group, QPalette::Base, kPageColour);
      page.setColor(group, QPalette::Text, kPageTextColour);
      page.setColor(group, QPalette::Link, kPageLinkColour);
      page.setColor(group, QPalette::LinkVisited, kPageLinkColour);
    }
    setPalette(page);
  }

  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

QString Caption(win32::HWND window)
{
  const int length = win32::GetWindowTextLengthA(window);
  if (length <= 0)
    return QString();
  QByteArray bytes(length + 1, '\0');
  const int copied = win32::GetWindowTextA(window, bytes.data(), length + 1);
  bytes.resize(std::max(copied, 0));
  return win32::FromAnsi(bytes);
}

bool IsWebLink(const QUrl& url)
{
  return url.isValid() && !url.host().isEmpty() && (url.scheme() == u"http" || url.scheme() == u"https");
}

} // namespace

ClientWindow::ClientWindow(aolclient::ChatClient& client, aolclient::LocalRoom* room, QWidget* parent)
    : QMainWindow(parent), m_client(client), m_room(room),
      m_openLink([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
  auto* keywordBar = addToolBar(tr("Keyword"));
  keywordBar->setMovable(false);
  auto* keywordLabel = new QLabel(tr("Keyword: "), keywordBar);
  keywordBar->addWidget(keywordLabel);
  m_keyword = new QLineEdit(keywordBar);
  m_keyword->setObjectName(QStringLiteral("keyword"));
  m_keyword->setAccessibleName(tr("keyword"));
  keywordLabel->setBuddy(m_keyword);
  // The button that shows what a narrow window has no room for in the bar.
  if (auto* expander = keywordBar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
    expander->setAccessibleName(tr("more of the keyword bar"));
  m_keyword->setPlaceholderText(tr("keyword or aol:// link"));
  keywordBar->addWidget(m_keyword);

  auto* splitter = new QSplitter(Qt::Horizontal, this);
  auto* roomPane = new QWidget(splitter);
  auto* roomLayout = new QVBoxLayout(roomPane);
  roomLayout->setContentsMargins(0, 0, 0, 0);
  m_roomName = new QLabel(roomPane);
  m_roomName->setObjectName(QStringLiteral("roomName"));
  m_roomName->setTextFormat(Qt::PlainText);
  m_transcript = new TranscriptView(roomPane);
  m_transcript->setObjectName(QStringLiteral("transcript"));
  InstallTranscriptAccessibility(m_transcript);
  m_transcript->setAccessibleName(tr("room"));
  m_roomName->setBuddy(m_transcript);
  // The input box draws no frame of its own: a styled line edit's rounded frame, redrawn at every
  // key, cost more than all the rest of a typed line. A plain frame around it is drawn only once.
  auto* inputFrame = new QFrame(roomPane);
  inputFrame->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* inputLayout = new QVBoxLayout(inputFrame);
  inputLayout->setContentsMargins(1, 1, 1, 1);
  m_input = new QLineEdit(inputFrame);
  m_input->setFrame(false);
  inputLayout->addWidget(m_input);
  m_input->setObjectName(QStringLiteral("input"));
  m_input->setAccessibleName(tr("message"));
  m_input->installEventFilter(this);
  m_keyword->installEventFilter(this);
  m_transcript->installEventFilter(this);
  m_transcript->viewport()->installEventFilter(this);
  roomLayout->addWidget(m_roomName);
  roomLayout->addWidget(m_transcript, 1);
  roomLayout->addWidget(inputFrame);

  auto* peoplePane = new QWidget(splitter);
  auto* peopleLayout = new QVBoxLayout(peoplePane);
  peopleLayout->setContentsMargins(0, 0, 0, 0);
  auto* peopleLabel = new QLabel(tr("People here"), peoplePane);
  peopleLayout->addWidget(peopleLabel);
  m_members = new QListWidget(peoplePane);
  m_members->setObjectName(QStringLiteral("members"));
  m_members->setAccessibleName(tr("members"));
  peopleLabel->setBuddy(m_members);
  m_members->installEventFilter(this);
  peopleLayout->addWidget(m_members, 1);
  splitter->addWidget(roomPane);
  splitter->addWidget(peoplePane);
  splitter->setStretchFactor(0, 4);
  splitter->setStretchFactor(1, 1);
  setCentralWidget(splitter);

  m_welcome = new QLabel(this);
  m_welcome->setObjectName(QStringLiteral("welcome"));
  m_welcome->setTextFormat(Qt::PlainText);
  m_hint = new QLabel(this);
  m_hint->setObjectName(QStringLiteral("hint"));
  m_hint->setTextFormat(Qt::PlainText);
  m_hint->hide();
  m_statusLine = new QLabel(this);
  m_statusLine->setObjectName(QStringLiteral("statusLine"));
  m_statusLine->setTextFormat(Qt::PlainText);
  m_statusLine->hide();
  // What the network told the owner (a refusal, being out of the room) stands beside the welcome.
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("status"));
  m_status->setTextFormat(Qt::PlainText);
  m_status->hide();
  m_programNotice = new QLabel(this);
  m_programNotice->setObjectName(QStringLiteral("programNotice"));
  m_programNotice->setTextFormat(Qt::PlainText);
  m_programNotice->hide();
  statusBar()->addWidget(m_programNotice);
  statusBar()->addWidget(m_hint, 1);
  statusBar()->addWidget(m_statusLine, 1);
  statusBar()->addPermanentWidget(m_status, 1);
  statusBar()->addPermanentWidget(m_welcome);

  BuildMenus();
  m_announcer = MakeAnnouncer(this);

  // Where the keyboard is shows on every control that takes it, whatever the style draws; the
  // input line's ring follows the frame drawn around it.
  auto* ring = new FocusRing(this);
  ring->Watch(m_keyword);
  ring->Watch(m_transcript);
  ring->Watch(m_input, inputFrame);
  ring->Watch(m_members);
  if (auto* expander = keywordBar->findChild<QWidget*>(QStringLiteral("qt_toolbar_ext_button")))
    ring->Watch(expander);

  m_nextBatch.setSingleShot(true);
  m_nextBatch.setInterval(0);
  connect(&m_nextBatch, &QTimer::timeout, this, &ClientWindow::ShowWaitingLines);

  connect(m_input, &QLineEdit::textEdited, this, [this](const QString& text) {
    m_typed = text;
    m_client.SetInputText(text);
  });
  connect(m_input, &QLineEdit::cursorPositionChanged, this, [this](int, int position) {
    if (!m_syncingInput)
      m_typedCursor = position;
  });
  connect(m_input, &QLineEdit::returnPressed, this, &ClientWindow::SendInput);
  connect(m_keyword, &QLineEdit::returnPressed, this, &ClientWindow::FollowKeyword);
  connect(statusBar(), &QStatusBar::messageChanged, this, &ClientWindow::ShowStatusLines);
  connect(m_transcript, &QTextBrowser::anchorClicked, this, &ClientWindow::OpenLink);
  connect(m_transcript, &QTextBrowser::highlighted, this, [this](const QUrl& url) {
    // The target shows before the click, so nobody opens a link whose text pretends to be another.
    m_showingLink = !url.isEmpty();
    if (url.isEmpty())
      statusBar()->clearMessage();
    else
      statusBar()->showMessage(url.toString());
  });
  QScrollBar* bar = m_transcript->verticalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) { m_following = value >= bar->maximum(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
    // The view was resized or the transcript grew: a view that followed the newest line goes on.
    if (m_following)
      bar->setValue(maximum);
  });

  // Observed while the window lives: the subscriptions end with it.
  m_linesSeen =
      m_client.SubscribeLines([this](const QString& speaker, const QString& text) { ShowLine(speaker, text); });
  m_notesSeen = m_client.SubscribeNotes([this](const aolclient::RoomNote& note) { ShowNote(note); });
  m_transcriptSeen = m_client.SubscribeTranscript([this](const QString& text) { ShowTranscriptWrite(text); });
  m_changesSeen = m_client.SubscribeChanges([this] { Sync(); });

  QSize size = kOpeningSize;
  if (const QScreen* shownOn = screen())
    size = size.boundedTo(shownOn->availableGeometry().size());
  resize(size.expandedTo(minimumSizeHint()));
  Sync();
  m_input->setFocus(Qt::OtherFocusReason);
}

ClientWindow::~ClientWindow() = default;

void ClientWindow::SetLinkOpener(LinkOpener opener) { m_openLink = std::move(opener); }

void ClientWindow::SetQuitHandler(std::function<void()> quit) { m_quit = std::move(quit); }

void ClientWindow::SetPanelOpener(std::function<void()> open)
{
  m_openPanel = std::move(open);
  m_toPanel->setVisible(static_cast<bool>(m_openPanel));
}

void ClientWindow::SetHint(const QString& hint)
{
  m_input->setPlaceholderText(hint);
  m_hint->setText(hint);
  ShowStatusLines();
}

void ClientWindow::SetStatusSubject(const QString& subject)
{
  if (subject == m_statusSubject)
    return;
  m_statusSubject = subject;
  if (!subject.isEmpty() && !m_statusLine->text().isEmpty())
    Announce(m_announcer, m_statusLine->text());
}

void ClientWindow::SetStatusLine(const QString& text)
{
  if (m_statusLine->text() == text)
    return;
  m_statusLine->setText(text);
  ShowStatusLines();
}

void ClientWindow::SetNotice(const QString& text)
{
  if (m_programNotice->text() == text)
    return;
  m_programNotice->setText(text);
  ShowStatusLines();
}

void ClientWindow::ShowStatusLines()
{
  // A message of the moment (a link's address, the keyword box's answer) has the bar to itself
  // while it lasts; the lines kept come back when it goes.
  const bool message = !statusBar()->currentMessage().isEmpty();
  m_programNotice->setVisible(!message && !m_programNotice->text().isEmpty());
  m_hint->setVisible(!message && !m_hint->text().isEmpty());
  m_statusLine->setVisible(!message && !m_statusLine->text().isEmpty());
}

void ClientWindow::ShowAndRaise()
{
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

QRect ClientWindow::MemberListGeometry() const
{
  return QRect(m_members->mapToGlobal(QPoint(0, 0)), m_members->size());
}

void ClientWindow::SetMemberListMinimumWidth(int pixels) { m_members->parentWidget()->setMinimumWidth(pixels); }

void ClientWindow::changeEvent(QEvent* event)
{
  QMainWindow::changeEvent(event);
  // Activated by the keyboard or the title bar, the window takes typing in its input box. A click
  // that activates it elsewhere, into the keyword box, leaves the focus to that click.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && m_input->isEnabled() &&
      !(QGuiApplication::mouseButtons() != Qt::NoButton && m_keyword->underMouse()))
    m_input->setFocus(Qt::ActiveWindowFocusReason);
}

void ClientWindow::closeEvent(QCloseEvent* event)
{
  if (!m_quit) {
    QMainWindow::closeEvent(event);
    return;
  }
  // The window is the program's: closing it ends the program, which closes it in its own time.
  event->ignore();
  m_quit();
}

void ClientWindow::FollowKeyword()
{
  const QString keyword = m_keyword->text();
  m_keyword->clear();
  m_client.GoToKeyword(keyword);
  m_showingLink = false;
  if (keyword.trimmed().isEmpty() || aolclient::ChatClient::KnowsKeyword(keyword))
    statusBar()->clearMessage();
  else
    statusBar()->showMessage(tr("\"%1\" is no keyword or link; lines for the room go into the box under the transcript")
                                 .arg(keyword.trimmed()),
                             kMessageMs);
}

void ClientWindow::ShowLine(const QString& speaker, const QString& text)
{
  const QString html = kLineStart + QStringLiteral("<b>") + PlainHtml(speaker) + QStringLiteral("</b>: ") +
                       RoomLineHtml(text) + kLineEnd;
  AppendBlock(html);
  // Whoever reads by ear hears each line once, as it is shown, wherever the focus is.
  if (QAccessible::isActive())
    Announce(m_announcer, ReadAloud(html));
}

void ClientWindow::ShowTranscriptWrite(const QString& text)
{
  // Another program replaced the transcript's text (the numbered song listing): it is shown after
  // the room's lines, set apart from them, as plain text, one line per line. Of a listing longer
  // than the transcript keeps, only its end is made into markup.
  static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
  const QStringList lines = text.split(lineBreaks, Qt::SkipEmptyParts);
  const qsizetype first = std::max<qsizetype>(0, lines.size() - kTranscriptLines);
  if (first > 0) {
    m_waiting.clear();
    m_clearBeforeWaiting = true;
  }
  for (qsizetype i = first; i < lines.size(); ++i)
    Queue(kLineStart + QStringLiteral("<font color=\"%1\">").arg(kWrittenColour) + PlainHtml(lines.at(i)) +
          QStringLiteral("</font>") + kLineEnd);
  // Lines that find no batch running start one at once; the rest of them follow as the loop turns.
  if (!m_nextBatch.isActive())
    ShowWaitingLines();
}

void ClientWindow::ShowNote(const aolclient::RoomNote& note)
{
  using Kind = aolclient::RoomNote::Kind;
  // The client's own words and what was said before we came stand back in grey; a private word is
  // set apart in italics.
  const bool grey = note.kind == Kind::Client || note.kind == Kind::History;
  QString html = RoomLineHtml(note.text);
  if (grey)
    html = QStringLiteral("<font color=\"%1\">").arg(kNoteColour) + html + QStringLiteral("</font>");
  else if (note.kind == Kind::Private)
    html = QStringLiteral("<i>") + html + QStringLiteral("</i>");
  AppendBlock(kLineStart + html + kLineEnd);
}

void ClientWindow::AppendBlock(const QString& html)
{
  Queue(html);
  if (!m_nextBatch.isActive())
    ShowWaitingLines();
}

void ClientWindow::Queue(const QString& html)
{
  m_waiting.push_back(html);
  if (m_waiting.size() > static_cast<std::size_t>(kTranscriptLines)) {
    // Everything shown and the oldest waiting line would go before this one shows.
    m_waiting.pop_front();
    m_clearBeforeWaiting = true;
  }
}

void ClientWindow::ShowWaitingLines()
{
  if (m_waiting.empty())
    return;
  QTextDocument* document = m_transcript->document();
  QScrollBar* bar = m_transcript->verticalScrollBar();
  const bool following = m_following;
  if (m_clearBeforeWaiting) {
    m_clearBeforeWaiting = false;
    document->clear();
    m_transcriptEmpty = true;
  }
  // Each line starts from plain formats, whatever the line before it left behind.
  const QTextBlockFormat rows = RowFormat(kContinuationIndentEms * m_transcript->fontMetrics().horizontalAdvance(u'M'));
  QElapsedTimer batch;
  batch.start();
  QTextCursor cursor(document);
  // One edit for the whole batch: the transcript is laid out once, when it ends.
  cursor.beginEditBlock();
  for (int shown = 0; !m_waiting.empty() && (shown < kBatchLines || batch.elapsed() < kBatchMs); ++shown) {
    cursor.movePosition(QTextCursor::End);
    if (m_transcriptEmpty) {
      cursor.setBlockFormat(rows);
      cursor.setCharFormat(QTextCharFormat());
    } else {
      cursor.insertBlock(rows, QTextCharFormat());
    }
    const int start = cursor.position();
    cursor.insertHtml(m_waiting.front());
    m_waiting.pop_front();
    // The markup may have brought blocks of its own; each shows as rows of this line.
    for (QTextBlock block = document->findBlock(start); block.isValid(); block = block.next()) {
      QTextCursor(block).setBlockFormat(rows);
      CollapseBlanks(block);
    }
    m_transcriptEmpty = false;
  }
  cursor.endEditBlock();
  if (document->blockCount() > kTranscriptLines + kDroppedAtOnce)
    DropOldestLines();
  if (following)
    bar->setValue(bar->maximum());
  if (!m_waiting.empty())
    m_nextBatch.start();
}

void ClientWindow::DropOldestLines()
{
  QTextDocument* document = m_transcript->document();
  const QTextBlock firstKept = document->findBlockByNumber(document->blockCount() - kTranscriptLines);
  // A reader scrolled back keeps seeing the same rows while those above them go.
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  const int dropped = static_cast<int>(layout->blockBoundingRect(firstKept).top() -
                                       layout->blockBoundingRect(document->firstBlock()).top());
  QScrollBar* bar = m_transcript->verticalScrollBar();
  const int reading = bar->value();
  QTextCursor cursor(document);
  cursor.setPosition(0);
  cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  if (!m_following)
    bar->setValue(std::max(0, reading - dropped));
}

void ClientWindow::Sync()
{
  const QString name = m_client.ScreenName();
  if (name.isEmpty())
    m_welcome->setText(tr("Not signed on"));
  else if (m_client.WelcomeOpen())
    m_welcome->setText(tr("Welcome, %1!").arg(name));
  else
    m_welcome->setText(tr("Signed on as %1 (welcome window closed)").arg(name));
  // Signed on with the welcome window closed, Sign On brings the welcome window back.
  m_signOn->setEnabled(name.isEmpty() || !m_client.WelcomeOpen());
  m_signOff->setEnabled(!name.isEmpty());
  m_closeWelcome->setEnabled(m_client.WelcomeOpen());

  if (m_client.RoomWindow() != m_shownRoom) {
    // A new room window starts with an empty transcript.
    m_shownRoom = m_client.RoomWindow();
    m_transcript->document()->clear();
    m_transcriptEmpty = true;
    m_waiting.clear();
    m_clearBeforeWaiting = false;
  }
  const QString room = m_shownRoom ? m_client.RoomName() : QString();
  m_roomName->setText(room.isEmpty() ? tr("No chat room open") : room);
  setWindowTitle(room.isEmpty() ? tr("Chat") : tr("Chat - %1").arg(room));

  const QStringList members = m_shownRoom ? m_client.Members() : QStringList();
  QStringList shown;
  for (int i = 0; i < m_members->count(); ++i)
    shown << m_members->item(i)->text();
  if (shown != members) {
    m_members->clear();
    m_members->addItems(members);
  }

  SyncInput();
  SyncNotice();
  SyncStatus();
}

void ClientWindow::SyncStatus()
{
  m_status->setText(m_client.Status());
  // Empty, it leaves the bar to the hint and to what plays.
  m_status->setVisible(!m_status->text().isEmpty());
}

void ClientWindow::SyncInput()
{
  m_input->setEnabled(m_client.InputBox() != 0);
  const QString text = m_client.InputText();
  if (m_input->text() == text)
    return;
  m_syncingInput = true;
  // Another program's text passing through (a reply on its way, the draft put back) is not the
  // person's typing: assistive technologies hear nothing of it.
  std::optional<QuietAccessibility> quiet;
  if (!m_puttingOwn)
    quiet.emplace(m_input);
  m_input->setText(text);
  m_input->setCursorPosition(text == m_typed ? std::min<int>(m_typedCursor, static_cast<int>(text.size()))
                                             : static_cast<int>(text.size()));
  m_syncingInput = false;
}

void ClientWindow::SyncNotice()
{
  const win32::HWND notice = m_client.Notice();
  if (m_client.NoticeShown() && !m_notice) {
    // The client's words, then the network's reason when it gave one, as plain text: the reason is
    // the server's.
    QStringList words;
    for (win32::HWND label = win32::FindWindowExA(notice, 0, "Static", nullptr); label != 0;
         label = win32::FindWindowExA(notice, label, "Static", nullptr))
      words << Caption(label);
    auto* box = new QMessageBox(QMessageBox::Information, Caption(notice), words.join(u'\n'), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("notice"));
    box->setTextFormat(Qt::PlainText);
    box->setModal(false);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::finished, this, &ClientWindow::PressNotice);
    m_notice = box;
    box->show();
    (new FocusRing(box))->WatchEveryControl();
  } else if (!m_client.NoticeShown() && m_notice) {
    // Pressed away by someone else: the dialog goes without pressing anything itself.
    QMessageBox* box = m_notice;
    m_notice = nullptr;
    box->disconnect(this);
    box->close();
  }
}

void ClientWindow::PressNotice()
{
  m_notice = nullptr;
  const win32::HWND notice = m_client.Notice();
  if (notice == 0)
    return;
  // The notice's own button takes the press, as a key going down and up on it.
  const win32::HWND ok = win32::FindWindowExA(notice, 0, "Button", "OK");
  if (ok == 0)
    return;
  win32::SendMessageA(ok, win32::WM_KEYDOWN, win32::VK_SPACE, 0);
  win32::SendMessageA(ok, win32::WM_KEYUP, win32::VK_SPACE, 0);
}

void ClientWindow::OpenLink(const QUrl& url)
{
  if (IsWebLink(url) && m_openLink)
    m_openLink(url);
}

} // namespace clientwindow
