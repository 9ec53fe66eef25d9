/*
 * Presents a chat backend as windows in a window tree: a frame, a welcome window, a room with
 * input and transcript, and a notice. Messages sent to the input or the keyword box reach window
 * procedures, which find their client through GWL_USERDATA and hand lines or room names to the
 * backend. The backend's callbacks, set in the constructor, go the other way: they change the
 * windows and notify observers. The frame must be built before a welcome or room window, as both
 * are created under it.
 */
#include "platform/aolclient/ChatClient.h"

#include "platform/aolclient/RoomBackend.h"
#include "system/win32/CodePage.h"
#include "system/win32/WindowTree.h"

#include <utility>

namespace aolclient {

using namespace win32;

namespace {

const QString kPrivateRoomLink = QStringLiteral("aol://2719:2-2-");
// The transcript keeps the newest lines; a client that runs for days must not grow without end.
constexpr qsizetype kTranscriptLimit = qsizetype{256} * 1024;

} // namespace

ChatClient::ChatClient(WindowTree& tree, RoomBackend& backend) : m_tree(tree), m_backend(backend)
{
  m_backend.onLine = [this](const QString& speaker, const QString& text) { ShowLine(speaker, text); };
  m_backend.onMembers = [this](const QStringList& members) {
    m_members = members;
    Changed();
  };
  m_backend.onEntered = [this](const QString& room) { OpenRoom(room); };
  m_backend.onNote = [this](const RoomNote& note) { ShowNote(note); };
  m_backend.onStatus = [this](const QString& text) {
    m_status = text;
    Changed();
  };
  m_backend.onRefused = [this](const QString&, bool withNotice) {
    if (withNotice)
      ShowNotice();
  };
  m_backend.onReconnecting = [this](const QString& reason, double seconds) {
    // The room's window stays, as every chat client keeps it; who is there is known again once back.
    m_reconnecting = true;
    m_members.clear();
    ShowNote({RoomNote::Kind::Client,
              QStringLiteral("disconnected: %1; reconnecting in %2 s").arg(reason.toHtmlEscaped()).arg(seconds)});
    Changed();
  };
  // An empty name means signed off. The room's window then survives only if onReconnecting came
  // first and set m_reconnecting.
  m_backend.onSignedOn = [this](const QString& name) {
    m_screenName = name;
    if (name.isEmpty()) {
      if (m_welcome)
        m_tree.Destroy(std::exchange(m_welcome, 0));
      if (!m_reconnecting)
        CloseRoom();
      m_members.clear();
    } else {
      m_reconnecting = false;
      OpenWelcome();
    }
    Changed();
  };
  m_textSeen = m_tree.SubscribeText([this](HWND window) {
    // Without a room m_transcript and m_input are 0, so a window of 0 would match both.
    if (window == 0)
      return;
    // Reports only what others write to the transcript. AppendToTranscript raises the flag around
    // its own SetText, which filters a report that arrives during that call.
    if (window == m_transcript && !m_writingTranscript)
      m_transcriptObservers.Notify(FromAnsi(m_tree.Text(window)));
    if (window == m_input)
      Changed();
  });
}

ChatClient::~ChatClient()
{
  // The notice has no parent, so it has to be closed apart from the frame.
  CloseNotice();
  if (m_frame)
    m_tree.Destroy(m_frame);
}

ChatClient* ChatClient::From(HWND window)
{
  // Null until SetWindowLongA has stored the client, which happens after Create; the window
  // procedures therefore test the result before using it.
  return reinterpret_cast<ChatClient*>(GetWindowLongA(window, GWL_USERDATA));
}

void ChatClient::Start(const QString& screenName, const QString& room)
{
  BuildFrame();
  // Stored before signing on, because SignOn enters the room named here.
  m_roomName = room;
  SignOn(screenName);
}

void ChatClient::BuildFrame()
{
  if (m_frame)
    return;
  m_frame = m_tree.Create("AOL Frame25", "AOL", 0, kClientProcess);
  // Children stand topmost first, and each Create puts the new one on top, so siblings are made
  // from the last to the first.
  m_mdi = m_tree.Create("MDIClient", {}, m_frame, kClientProcess);
  const HWND toolbarOuter = m_tree.Create("AOL Toolbar", {}, m_frame, kClientProcess);
  const HWND toolbar = m_tree.Create("_AOL_Toolbar", {}, toolbarOuter, kClientProcess);
  const HWND combo = m_tree.Create("_AOL_Combobox", {}, toolbar, kClientProcess);
  m_keywordBox = m_tree.Create("Edit", {}, combo, kClientProcess, &KeywordProc);
  SetWindowLongA(m_keywordBox, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void ChatClient::SignOn(const QString& screenName)
{
  BuildFrame();
  if (!m_screenName.isEmpty())
    return;
  m_askedName = screenName;
  m_backend.SignOn(screenName);
  // The name is set here only if the backend called onSignedOn from within its SignOn; otherwise
  // no room is entered at this point. OpenRoom updates m_roomName, so a later sign-on goes back to
  // the room opened last.
  if (!m_screenName.isEmpty() && !m_roomName.isEmpty())
    m_backend.Enter(m_roomName);
}

void ChatClient::SignOff()
{
  m_reconnecting = false; // signed off for good: the room's window goes
  m_backend.SignOff();
  // While reconnecting, the name can already be empty with the room's window still open, and this
  // closes it. If onSignedOn has closed it already, CloseRoom finds 0 and does nothing.
  if (m_screenName.isEmpty())
    CloseRoom();
}

void ChatClient::CloseWelcome()
{
  if (m_welcome) {
    // The handle is zeroed before Destroy runs, so code called meanwhile sees no welcome window
    // and cannot destroy it twice.
    m_tree.Destroy(std::exchange(m_welcome, 0));
    Changed();
  }
}

void ChatClient::ShowWelcome()
{
  if (m_screenName.isEmpty() || m_welcome)
    return;
  OpenWelcome();
  Changed();
}

void ChatClient::OpenWelcome()
{
  if (m_welcome)
    m_tree.Destroy(m_welcome);
  m_welcome =
      m_tree.Create("AOL Child", ToAnsi(QStringLiteral("Welcome, ") + m_screenName + u'!'), m_mdi, kClientProcess);
}

// Replaces the room's window even when the name is the same, so entering again, as after a
// reconnect, starts with an empty transcript.
void ChatClient::OpenRoom(const QString& name)
{
  CloseRoom();
  m_roomName = name;
  m_room = m_tree.Create("AOL Child", ToAnsi(name), m_mdi, kClientProcess);
  m_tree.Create("_AOL_Static", {}, m_room, kClientProcess);
  m_tree.Create("_AOL_Icon", {}, m_room, kClientProcess);
  m_tree.Create("_AOL_Listbox", {}, m_room, kClientProcess);
  // Both text boxes have the class RICHCNTL and differ by their order: the transcript is made
  // later, so it stands above the input.
  m_input = m_tree.Create("RICHCNTL", {}, m_room, kClientProcess, &InputProc);
  SetWindowLongA(m_input, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_transcript = m_tree.Create("RICHCNTL", {}, m_room, kClientProcess);
  Changed();
}

void ChatClient::CloseRoom()
{
  if (m_room)
    m_tree.Destroy(m_room);
  // Zeroed together, since the other methods take 0 to mean that no room is open.
  m_room = m_input = m_transcript = 0;
}

// Replaces whatever stands in the input; the Enter then makes InputProc read it, clear the box and
// pass it to SayTyped.
void ChatClient::TypeLine(const QString& line)
{
  SetInputText(line);
  PressEnter();
}

void ChatClient::SetInputText(const QString& text)
{
  if (m_input)
    SendMessageA(m_input, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ToAnsi(text).constData()));
}

QString ChatClient::InputText() const { return m_input ? FromAnsi(m_tree.Text(m_input)) : QString(); }

void ChatClient::PressEnter()
{
  if (!m_input)
    return;
  // The person's own Enter: the backend may treat their lines apart from a program's.
  m_personPressing = true;
  SendMessageA(m_input, WM_CHAR, VK_RETURN, 0);
  // InputProc takes the flag only when there is text. After Enter on an empty input it would stay
  // set and mark a program's next line as typed by the person.
  m_personPressing = false;
}

// Goes through the box as typing would, so KeywordProc trims the keyword, clears the box and calls
// FollowKeyword.
void ChatClient::GoToKeyword(const QString& keyword)
{
  SendMessageA(m_keywordBox, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(ToAnsi(keyword).constData()));
  SendMessageA(m_keywordBox, WM_CHAR, VK_RETURN, 0);
}

bool ChatClient::KnowsKeyword(const QString& keyword)
{
  return keyword.trimmed().startsWith(kPrivateRoomLink, Qt::CaseInsensitive);
}

// The client keeps no handle to this dialog, so closing it is left to others; m_notice is not
// affected.
HWND ChatClient::ShowForeignDialog(int process)
{
  const HWND dialog = m_tree.Create("#32770", "Message", 0, process);
  m_tree.Create("Button", "OK", dialog, process);
  return dialog;
}

QString ChatClient::TranscriptText() const { return m_transcript ? FromAnsi(m_tree.Text(m_transcript)) : QString(); }

platform::Subscription ChatClient::SubscribeNotes(std::function<void(const RoomNote&)> observer)
{
  return m_noteObservers.Subscribe(std::move(observer));
}

platform::Subscription ChatClient::SubscribeLines(LineObserver observer)
{
  return m_lineObservers.Subscribe(std::move(observer));
}

platform::Subscription ChatClient::SubscribeTranscript(std::function<void(const QString&)> observer)
{
  return m_transcriptObservers.Subscribe(std::move(observer));
}

platform::Subscription ChatClient::SubscribeChanges(std::function<void()> observer)
{
  return m_changeObservers.Subscribe(std::move(observer));
}

void ChatClient::Changed() { m_changeObservers.Notify(); }

void ChatClient::ShowLine(const QString& speaker, const QString& text)
{
  // The transcript comes first, so an observer that reads it finds the line there. Without a room
  // the line is not kept, but observers still get it.
  AppendToTranscript(speaker + u':' + u'\t' + text);
  m_lineObservers.Notify(speaker, text);
}

void ChatClient::ShowNote(const RoomNote& note)
{
  // In the transcript as the room shows it, but to no line observer: no chat monitor sees it.
  AppendToTranscript(note.text);
  m_noteObservers.Notify(note);
}

void ChatClient::AppendToTranscript(const QString& line)
{
  if (!m_transcript)
    return;
  QByteArray shown = m_tree.Text(m_transcript);
  shown += ToAnsi(line);
  shown += "\r\n";
  if (shown.size() > kTranscriptLimit) {
    // Cuts after the first line end at or past the excess, so the rest starts with a whole line.
    // At 262200 bytes the excess is 56; a line end at 80 removes 81 bytes and leaves 262119.
    const qsizetype cut = shown.indexOf('\n', shown.size() - kTranscriptLimit);
    shown.remove(0, cut < 0 ? shown.size() - kTranscriptLimit : cut + 1);
  }
  m_writingTranscript = true;
  m_tree.SetText(m_transcript, shown);
  m_writingTranscript = false;
}

void ChatClient::FollowKeyword(const QString& keyword)
{
  // Recorded even when signed off or not a room link; only the entering depends on those.
  m_keywords.append(keyword);
  if (m_screenName.isEmpty())
    return;
  // Expects a trimmed keyword, as KeywordProc gives it: KnowsKeyword ignores leading spaces, but
  // the cut counts from the first character.
  if (KnowsKeyword(keyword))
    m_backend.Enter(keyword.mid(kPrivateRoomLink.size()));
}

void ChatClient::ShowNotice()
{
  // One notice at a time: a refusal while one is open adds nothing, and the first one's text
  // stays.
  if (m_notice)
    return;
  m_notice = m_tree.Create("#32770", "America Online", 0, kClientProcess);
  // The network's reason, when it gave one, under the client's own words (siblings are made from
  // the last to the first).
  if (!m_status.isEmpty())
    m_tree.Create("Static", ToAnsi(m_status), m_notice, kClientProcess);
  m_tree.Create("Static", "The room is full or closed. Please try again later.", m_notice, kClientProcess);
  m_noticeButton = m_tree.Create("Button", "OK", m_notice, kClientProcess, &ButtonProc);
  SetWindowLongA(m_noticeButton, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_spaceDown = false;
  Changed();
}

void ChatClient::CloseNotice()
{
  // The window may have been destroyed through the tree by someone else, leaving a stale handle
  // here.
  if (m_notice && m_tree.Exists(m_notice))
    m_tree.Destroy(m_notice);
  m_notice = m_noticeButton = 0;
}

LRESULT ChatClient::InputProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  ChatClient* self = From(window);
  if (!self || message != WM_CHAR)
    return DefWindowProcA(window, message, wParam, lParam);
  if (wParam == VK_RETURN) {
    const QString text = FromAnsi(self->m_tree.Text(window));
    // Cleared before the text goes out, so nothing touches this window after the backend's call,
    // should that replace the room.
    self->m_tree.SetText(window, {});
    if (!text.isEmpty() && std::exchange(self->m_personPressing, false))
      self->m_backend.SayTyped(text);
    else if (!text.isEmpty())
      self->m_backend.Say(text);
  } else if (wParam >= 0x20 && wParam <= 0xFF) {
    // Characters go at the end, one byte each. Other codes, such as backspace (0x08), are
    // swallowed, since every WM_CHAR returns 0.
    self->m_tree.SetText(window, self->m_tree.Text(window) + static_cast<char>(wParam));
  }
  return 0;
}

LRESULT ChatClient::KeywordProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  ChatClient* self = From(window);
  if (!self || message != WM_CHAR)
    return DefWindowProcA(window, message, wParam, lParam);
  if (wParam == VK_RETURN) {
    const QString keyword = FromAnsi(self->m_tree.Text(window)).trimmed();
    self->m_tree.SetText(window, {});
    if (!keyword.isEmpty())
      self->FollowKeyword(keyword);
  } else if (wParam >= 0x20 && wParam <= 0xFF) {
    self->m_tree.SetText(window, self->m_tree.Text(window) + static_cast<char>(wParam));
  }
  return 0;
}

LRESULT ChatClient::ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  ChatClient* self = From(window);
  if (!self)
    return DefWindowProcA(window, message, wParam, lParam);
  if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    self->m_spaceDown = true;
    return 0;
  }
  // A key coming up counts only after one went down on this notice, as ShowNotice resets
  // m_spaceDown. CloseNotice destroys the button itself, so only the client is used afterwards.
  if (message == WM_KEYUP && wParam == VK_SPACE && self->m_spaceDown) {
    // A press is a key going down and coming up on the button; the notice then closes.
    self->CloseNotice();
    ++self->m_noticesPressed;
    self->Changed();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace aolclient
