#pragma once

#include "platform/win32/Win32.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QMessageBox;
class QTextBrowser;
class QUrl;

namespace aolclient {
class ChatClient;
class LocalRoom;
} // namespace aolclient

namespace clientwindow {

/**
 * The chat client on the screen: the room's transcript with the lines' formatting, the input box,
 * the people in the room, the keyword box, whether someone is signed on and the welcome window is
 * open, and the client's notice. It is a view of the ChatClient and acts only through it: what
 * the person types here goes into the very input box that other programs read and write.
 *
 * The transcript never loads anything: no image, no style sheet, no page. A link opens only when
 * the person clicks it, and only an http or https link.
 */
class ClientWindow final : public QMainWindow {
  Q_OBJECT

public:
  using LinkOpener = std::function<void(const QUrl& url)>;

  /** `room`: the room in this process, which lets the person speak as another member; may be null. */
  explicit ClientWindow(aolclient::ChatClient& client, aolclient::LocalRoom* room, QWidget* parent = nullptr);
  ~ClientWindow() override;

  /** What opens a clicked link; the desktop's browser unless replaced. */
  void SetLinkOpener(LinkOpener opener);

private:
  void BuildMenus();
  void ShowLine(const QString& speaker, const QString& text);
  void ShowTranscriptWrite(const QString& text);
  void AppendBlock(const QString& html);
  void Sync();
  void SyncInput();
  void SyncNotice();
  void SyncStatus();
  void PressNotice();
  void OpenLink(const QUrl& url);
  void AskScreenName();
  void AskMemberLine();

  aolclient::ChatClient& m_client;
  aolclient::LocalRoom* m_room;
  LinkOpener m_openLink;

  QTextBrowser* m_transcript = nullptr;
  QLineEdit* m_input = nullptr;
  QListWidget* m_members = nullptr;
  QLineEdit* m_keyword = nullptr;
  QLabel* m_roomName = nullptr;
  QLabel* m_welcome = nullptr;
  QLabel* m_status = nullptr;
  QAction* m_signOn = nullptr;
  QAction* m_signOff = nullptr;
  QAction* m_closeWelcome = nullptr;
  QAction* m_speakAs = nullptr;
  QPointer<QMessageBox> m_notice;
  win32::HWND m_shownRoom = 0;
  bool m_transcriptEmpty = true;

  // What the person last typed into the box and where the cursor stood, so that the box keeps the
  // cursor when another program puts the same text back after sending a line of its own.
  QString m_typed;
  int m_typedCursor = 0;
  bool m_syncingInput = false;
};

} // namespace clientwindow
