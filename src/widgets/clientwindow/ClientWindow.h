#pragma once

#include "interfaces/Subscription.h"
#include "system/win32/Win32.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <functional>

class QAction;
class QCloseEvent;
class QEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QTextBrowser;
class QUrl;

namespace aolclient {
class ChatClient;
class LocalRoom;
struct RoomNote;
} // namespace aolclient

namespace clientwindow {

/**
 * The chat client on the screen: the room's transcript with the lines' formatting, the input box,
 * the people in the room, the keyword box, whether someone is signed on and the welcome window is
 * open, and the client's notice. It is a view of the ChatClient and acts only through it: what
 * the person types here goes into the very input box that other programs read and write.
 *
 * The transcript never loads anything: no image, no style sheet, no page. A link opens only when
 * the person clicks it, and only an http or https link. Each room line starts a row with its
 * speaker's name; the rows it wraps onto are indented, and runs of blanks in it are shown as one
 * space, so that no line can draw a row that looks like another speaker's.
 *
 * The input box has the keyboard focus whenever the window becomes active, and what is typed into
 * the transcript or the member list after a click there goes into it too. Up and Down in it walk
 * the lines sent from it; Page Up and Page Down scroll the transcript, which follows new lines
 * while it is scrolled to the bottom and stays put while the person reads back.
 *
 * The transcript keeps the newest kTranscriptLines lines. Lines come in batches: what arrives while
 * a batch is shown waits for the next, and each batch is laid out once, so that a listing of any
 * length shows at the speed of the room and the event loop goes on between the batches.
 */
class ClientWindow final : public QMainWindow {
  Q_OBJECT

public:
  /** The transcript keeps at least this many of the newest lines, and older ones go. */
  static constexpr int kTranscriptLines = 5000;

  using LinkOpener = std::function<void(const QUrl& url)>;

  /** `room`: the room in this process, which lets the person speak as another member; may be null. */
  explicit ClientWindow(aolclient::ChatClient& client, aolclient::LocalRoom* room, QWidget* parent = nullptr);
  ~ClientWindow() override;

  /** What opens a clicked link; the desktop's browser unless replaced. */
  void SetLinkOpener(LinkOpener opener);

  /**
   * What closing the window and its Quit do: the program that owns the window ends then. Without
   * one, closing only closes the window and Quit does the same.
   */
  void SetQuitHandler(std::function<void()> quit);

  /** A hint for the person, shown in the empty input box and in the status bar; empty for none. */
  void SetHint(const QString& hint);

  /**
   * A line kept in the status bar, such as what plays now; empty for none. A message of the moment
   * (a link's address while the pointer is on the link, the keyword box's answer for a few seconds)
   * takes its place while it lasts.
   */
  void SetStatusLine(const QString& text);

  /**
   * A line in the status bar that goes before what plays, for what the person must know first
   * (such as why nothing is answered); empty for none. Messages of the moment take its place too.
   */
  void SetNotice(const QString& text);

  /** Brings the window back: shown, out of the window manager's icon, raised and active. */
  void ShowAndRaise();

  /** Where the member list lies on the screen, in pixels. */
  QRect MemberListGeometry() const;
  /** Keeps the member list at least `pixels` wide, for a window to lie over it. */
  void SetMemberListMinimumWidth(int pixels);

protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void BuildMenus();
  void ShowLine(const QString& speaker, const QString& text);
  void ShowTranscriptWrite(const QString& text);
  /** A line that is no room line (an action, a notice, the client's own word), after the room's lines. */
  void ShowNote(const aolclient::RoomNote& note);
  void AppendBlock(const QString& html);
  void Queue(const QString& html);
  void ShowWaitingLines();
  void DropOldestLines();
  void Sync();
  void SyncInput();
  void SyncNotice();
  void SyncStatus();
  void ShowStatusLines();
  void PressNotice();
  void OpenLink(const QUrl& url);
  void AskScreenName();
  void AskMemberLine();
  void Quit();
  void SendInput();
  void FollowKeyword();
  void WalkHistory(int step);
  void PutInInput(const QString& text);

  aolclient::ChatClient& m_client;
  aolclient::LocalRoom* m_room;
  LinkOpener m_openLink;
  std::function<void()> m_quit;

  QTextBrowser* m_transcript = nullptr;
  QLineEdit* m_input = nullptr;
  QListWidget* m_members = nullptr;
  QLineEdit* m_keyword = nullptr;
  QLabel* m_roomName = nullptr;
  QLabel* m_welcome = nullptr;
  QLabel* m_status = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_statusLine = nullptr;
  QLabel* m_programNotice = nullptr;
  QAction* m_signOn = nullptr;
  QAction* m_signOff = nullptr;
  QAction* m_closeWelcome = nullptr;
  QAction* m_speakAs = nullptr;
  QPointer<QMessageBox> m_notice;
  win32::HWND m_shownRoom = 0;
  bool m_transcriptEmpty = true;
  /** The lines not shown yet, as markup, oldest first; never more than kTranscriptLines. */
  std::deque<QString> m_waiting;
  /** The lines shown are all older than those waiting, so many that they go before the next batch. */
  bool m_clearBeforeWaiting = false;
  /** Runs the next batch once the loop has turned. */
  QTimer m_nextBatch;
  /** The transcript is scrolled to its bottom and stays there as lines come and the view resizes. */
  bool m_following = true;
  bool m_showingLink = false;

  /** The lines sent from the input box in this run, oldest first, and where Up and Down stand. */
  QStringList m_history;
  qsizetype m_historyAt = 0;
  /** What was in the box before Up walked into the history; Down past the newest line brings it back. */
  QString m_draft;

  // What the person last typed into the box and where the cursor stood, so that the box keeps the
  // cursor when another program puts the same text back after sending a line of its own.
  QString m_typed;
  int m_typedCursor = 0;
  bool m_syncingInput = false;

  // Last, so that they end first: what the window observes of the client.
  platform::Subscription m_linesSeen;
  platform::Subscription m_transcriptSeen;
  platform::Subscription m_notesSeen;
  platform::Subscription m_changesSeen;
};

} // namespace clientwindow
