#include "widgets/clientwindow/ClientWindow.h"

#include "platform/aolclient/ChatClient.h"
#include "platform/aolclient/LocalRoom.h"
#include "system/win32/CodePage.h"
#include "widgets/clientwindow/RoomLineHtml.h"
#include "widgets/clientwindow/TranscriptRows.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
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

namespace clientwindow {

namespace {

// A client that runs for days keeps the newest lines only.
constexpr int kTranscriptBlocks = 5000;

const QString kLineStart = QStringLiteral("<span style=\"white-space:pre-wrap\">");
const QString kLineEnd = QStringLiteral("</span>");
const QString kWrittenColour = QStringLiteral("#606060");
// The rows a line wraps onto start this far in, in widths of an "M".
constexpr int kContinuationIndentEms = 2;
// The size the window opens at, where the screen has room for it.
constexpr QSize kOpeningSize{720, 480};

/** A document that loads nothing: no image, no style sheet, whatever the markup asks for. */
class SealedDocument final : public QTextDocument {
public:
  explicit SealedDocument(QObject* parent) : QTextDocument(parent) {}

protected:
  QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

/** The transcript: shows the room, follows no link by itself, and loads nothing. */
class TranscriptView final : public QTextBrowser {
public:
  explicit TranscriptView(QWidget* parent) : QTextBrowser(parent)
  {
    setDocument(new SealedDocument(this));
    document()->setMaximumBlockCount(kTranscriptBlocks);
    setOpenLinks(false);
    setOpenExternalLinks(false);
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
  keywordBar->addWidget(new QLabel(tr("Keyword: "), keywordBar));
  m_keyword = new QLineEdit(keywordBar);
  m_keyword->setObjectName(QStringLiteral("keyword"));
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
  m_input = new QLineEdit(roomPane);
  m_input->setObjectName(QStringLiteral("input"));
  m_input->installEventFilter(this);
  m_transcript->installEventFilter(this);
  m_transcript->viewport()->installEventFilter(this);
  roomLayout->addWidget(m_roomName);
  roomLayout->addWidget(m_transcript, 1);
  roomLayout->addWidget(m_input);

  auto* peoplePane = new QWidget(splitter);
  auto* peopleLayout = new QVBoxLayout(peoplePane);
  peopleLayout->setContentsMargins(0, 0, 0, 0);
  peopleLayout->addWidget(new QLabel(tr("People here"), peoplePane));
  m_members = new QListWidget(peoplePane);
  m_members->setObjectName(QStringLiteral("members"));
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
  statusBar()->addWidget(m_hint, 1);
  statusBar()->addWidget(m_statusLine, 1);
  statusBar()->addPermanentWidget(m_status, 1);
  statusBar()->addPermanentWidget(m_welcome);

  BuildMenus();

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

void ClientWindow::SetHint(const QString& hint)
{
  m_input->setPlaceholderText(hint);
  m_hint->setText(hint);
  m_hint->setVisible(!hint.isEmpty());
}

void ClientWindow::SetStatusLine(const QString& text)
{
  if (m_statusLine->text() == text)
    return;
  m_statusLine->setText(text);
  m_statusLine->setVisible(!text.isEmpty());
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
                                 .arg(keyword.trimmed()));
}

void ClientWindow::ShowLine(const QString& speaker, const QString& text)
{
  AppendBlock(kLineStart + QStringLiteral("<b>") + PlainHtml(speaker) + QStringLiteral("</b>: ") + RoomLineHtml(text) +
              kLineEnd);
}

void ClientWindow::ShowTranscriptWrite(const QString& text)
{
  // Another program replaced the transcript's text (the numbered song listing): it is shown after
  // the room's lines, set apart from them, as plain text, one line per line.
  static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
  for (const QString& line : text.split(lineBreaks, Qt::SkipEmptyParts))
    AppendBlock(kLineStart + QStringLiteral("<font color=\"%1\">").arg(kWrittenColour) + PlainHtml(line) +
                QStringLiteral("</font>") + kLineEnd);
}

void ClientWindow::AppendBlock(const QString& html)
{
  QScrollBar* bar = m_transcript->verticalScrollBar();
  const bool following = m_following;
  QTextCursor cursor(m_transcript->document());
  cursor.movePosition(QTextCursor::End);
  // Each line starts from plain formats, whatever the line before it left behind.
  const QTextBlockFormat rows = RowFormat(kContinuationIndentEms * m_transcript->fontMetrics().horizontalAdvance(u'M'));
  if (m_transcriptEmpty) {
    cursor.setBlockFormat(rows);
    cursor.setCharFormat(QTextCharFormat());
  } else {
    cursor.insertBlock(rows, QTextCharFormat());
  }
  const int start = cursor.position();
  cursor.insertHtml(html);
  // The markup may have brought blocks of its own; each shows as rows of this line.
  for (QTextBlock block = m_transcript->document()->findBlock(start); block.isValid(); block = block.next()) {
    QTextCursor(block).setBlockFormat(rows);
    CollapseBlanks(block);
  }
  m_transcriptEmpty = false;
  if (following)
    bar->setValue(bar->maximum());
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
  m_signOn->setEnabled(name.isEmpty());
  m_signOff->setEnabled(!name.isEmpty());
  m_closeWelcome->setEnabled(m_client.WelcomeOpen());

  if (m_client.RoomWindow() != m_shownRoom) {
    // A new room window starts with an empty transcript.
    m_shownRoom = m_client.RoomWindow();
    m_transcript->document()->clear();
    m_transcriptEmpty = true;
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
