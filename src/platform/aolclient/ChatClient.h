#pragma once

#include "interfaces/Subscription.h"
#include "system/win32/Win32.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace win32 {
class WindowTree;
}

namespace aolclient {

class RoomBackend;
struct RoomNote;

/** The chat client's program id in the window tree. */
constexpr int kClientProcess = 5150;

/**
 * The chat client: another program on the desktop, which tunzel reaches only through its windows.
 *
 * It keeps the window tree a signed-on client shows: the frame "AOL Frame25" captioned "AOL", its
 * "MDIClient" with the "AOL Child" document windows (the welcome window "Welcome, NAME!" and the
 * chat room with its transcript and input box), the toolbar's keyword box and, when a room refuses
 * entry, the notice with its "OK" button. A carriage return typed into the input box sends the box's
 * text to the room and clears it; one typed into the keyword box follows the keyword. Texts in the
 * windows are bytes in the ANSI code page.
 */
class ChatClient {
public:
  using LineObserver = std::function<void(const QString& speaker, const QString& text)>;

  ChatClient(win32::WindowTree& tree, RoomBackend& backend);
  ~ChatClient();
  ChatClient(const ChatClient&) = delete;
  ChatClient& operator=(const ChatClient&) = delete;

  /** Builds the frame, signs on as `screenName` and enters `room`, as a client that already runs. */
  void Start(const QString& screenName, const QString& room);

  // What the person at the client does.
  void SignOn(const QString& screenName);
  void SignOff();
  void CloseWelcome();
  /** Opens the welcome window again while someone is signed on and it is closed; otherwise nothing. */
  void ShowWelcome();
  /** Types `line` into the input box, as a person types, and presses Enter. */
  void TypeLine(const QString& line);
  void SetInputText(const QString& text);
  QString InputText() const;
  void PressEnter();
  /** Types `keyword` into the toolbar's keyword box and presses Enter. */
  void GoToKeyword(const QString& keyword);
  /** Whether the keyword box leads anywhere with `keyword`: only a private room's link does. */
  static bool KnowsKeyword(const QString& keyword);
  /** Another program's dialog of the notice's class, with an "OK" button (for trying look-alikes). */
  win32::HWND ShowForeignDialog(int process);

  // What the client shows.
  QString ScreenName() const { return m_screenName; }
  /** The screen name signing on asked for; the network may have given another (ScreenName). */
  QString AskedName() const { return m_askedName; }
  bool WelcomeOpen() const { return m_welcome != 0; }
  QString RoomName() const { return m_roomName; }
  QStringList Members() const { return m_members; }
  bool NoticeShown() const { return m_notice != 0; }
  /** Every keyword or link followed, oldest first. */
  const QStringList& KeywordsFollowed() const { return m_keywords; }
  /** How many notices have been pressed away. */
  int NoticesPressed() const { return m_noticesPressed; }
  /** The transcript control's text, decoded: the room's lines, or what another program wrote there. */
  QString TranscriptText() const;
  /** What the network last told the owner that is no room line (a refusal, being out of the room); may be empty. */
  QString Status() const { return m_status; }

  // The observers of the client, each called while its subscription lives.
  /** Every line shown in the room, in order, after the transcript has it. */
  platform::Subscription SubscribeLines(LineObserver observer);
  /** Every note shown (a line that is no room line, RoomNote), in order, after the transcript has it. */
  platform::Subscription SubscribeNotes(std::function<void(const RoomNote& note)> observer);
  /** Another program replaced the transcript's text (`text` decoded). */
  platform::Subscription SubscribeTranscript(std::function<void(const QString& text)> observer);
  /** Something the client window shows changed: room, members, welcome, input box, notice. */
  platform::Subscription SubscribeChanges(std::function<void()> observer);

  win32::HWND Frame() const { return m_frame; }
  win32::HWND RoomWindow() const { return m_room; }
  win32::HWND Transcript() const { return m_transcript; }
  win32::HWND InputBox() const { return m_input; }
  win32::HWND KeywordBox() const { return m_keywordBox; }
  win32::HWND Notice() const { return m_notice; }

private:
  static win32::LRESULT InputProc(win32::HWND, win32::UINT, win32::WPARAM, win32::LPARAM);
  static win32::LRESULT KeywordProc(win32::HWND, win32::UINT, win32::WPARAM, win32::LPARAM);
  static win32::LRESULT ButtonProc(win32::HWND, win32::UINT, win32::WPARAM, win32::LPARAM);
  static ChatClient* From(win32::HWND window);

  void BuildFrame();
  void OpenWelcome();
  void OpenRoom(const QString& name);
  void CloseRoom();
  void ShowLine(const QString& speaker, const QString& text);
  void ShowNote(const RoomNote& note);
  void AppendToTranscript(const QString& line);
  void FollowKeyword(const QString& keyword);
  void ShowNotice();
  void CloseNotice();
  void Changed();

  win32::WindowTree& m_tree;
  RoomBackend& m_backend;

  QString m_screenName;
  QString m_askedName;
  QString m_roomName;
  QStringList m_members;
  QString m_status;
  QStringList m_keywords;
  int m_noticesPressed = 0;
  bool m_writingTranscript = false;
  /** The connection to the room was lost and is being made again: the room's window stays. */
  bool m_reconnecting = false;
  /** The person at the client is pressing Enter (PressEnter), not another program. */
  bool m_personPressing = false;

  win32::HWND m_frame = 0;
  win32::HWND m_mdi = 0;
  win32::HWND m_keywordBox = 0;
  win32::HWND m_welcome = 0;
  win32::HWND m_room = 0;
  win32::HWND m_transcript = 0;
  win32::HWND m_input = 0;
  win32::HWND m_notice = 0;
  win32::HWND m_noticeButton = 0;
  bool m_spaceDown = false;

  platform::Observers<const QString&, const QString&> m_lineObservers;
  platform::Observers<const RoomNote&> m_noteObservers;
  platform::Observers<const QString&> m_transcriptObservers;
  platform::Observers<> m_changeObservers;
  platform::Subscription m_textSeen; // last: it ends before what it uses goes
};

} // namespace aolclient
