#include "app/DesktopTray.h"
#include "app/Options.h"
#include "app/Program.h"
#include "app/ProgramIcon.h"
#include "app/RunningInstance.h"
#include "app/Runs.h"
#include "app/Termination.h"
#include "commands/library/Directory.h"
#include "form/NowPlaying.h"
#include "form/Placement.h"
#include "platform/aolclient/ChatClient.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "system/diagnostics/ReportOnce.h"
#include "system/settings/Settings.h"
#include "widgets/clientwindow/ClientWindow.h"
#include "widgets/panel/Panel.h"
#include "widgets/panel/PanelPlace.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <optional>

namespace {

const QString kFirstRunHint = QStringLiteral("type .dir /path/to/your/music and press Enter");
const QString kWelcomeClosedNotice =
    QStringLiteral("commands are not obeyed while the Welcome window is closed; Client > Sign On brings it back");
/** How often what plays is read off the player for the status bar, in milliseconds. */
constexpr int kNowPlayingMs = 500;
/** How long the start waits for the window manager to frame the chat window, in seconds. */
constexpr double kFrameWait = 3.0;

// Where the two windows stood when the last run ended, in the settings.
const QString kPlaceSection = QStringLiteral("window");
const QString kChatPlaceKey = QStringLiteral("chat");
const QString kPanelPlaceKey = QStringLiteral("panel");

/**
 * Shows the chat window within the screen's free area: where it stood at the end of the last run
 * (`kept`, its frame) as far as this screen allows, or else with room for the panel beside it.
 * Returns where the panel opens: where it stood (`keptPanel`), brought onto this screen, or else
 * beside the chat window.
 */
QPoint ShowChatWindow(clientwindow::ClientWindow& window, platform::EventLoop& loop, QSize panel,
                      const std::optional<QRect>& kept, const std::optional<QRect>& keptPanel)
{
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  const QRect available = screen->availableGeometry();
  const QSize client = window.size();
  window.show();
  // The frame's size is known only once the window manager has framed the window.
  const double deadline = loop.Now() + kFrameWait;
  while (window.windowHandle() && !window.windowHandle()->isExposed() && loop.Now() < deadline && !loop.Quitting())
    loop.WaitForEvent(deadline);
  const QRect frame = window.frameGeometry();
  const QSize margins = frame.size() - window.geometry().size();
  const QRect place = kept ? KeptOnScreen(available, *kept) : ChatFramePlace(available, client + margins, panel);
  // The member list keeps its distance to the frame's top and right side when the window moves and
  // shrinks; only its width changes.
  const QRect members = window.MemberListGeometry();
  const int fromRight = frame.left() + frame.width() - (members.left() + members.width());
  const int fromTop = members.top() - frame.top();
  window.resize(place.size() - margins);
  window.move(place.topLeft());
  if (keptPanel)
    return KeptOnScreen(available, QRect(keptPanel->topLeft(), panel)).topLeft();
  const QRect membersThere(place.left() + place.width() - fromRight - members.width(), place.top() + fromTop,
                           members.width(), members.height());
  const QPoint panelPlace = PanelPlace(available, place, membersThere, panel);
  // No room beside the window: the panel lies over the member list, which is made as wide as it.
  if (place.intersects(QRect(panelPlace, panel)))
    window.SetMemberListMinimumWidth(panel.width() + kPanelGap);
  return panelPlace;
}

} // namespace

int RunDesktop(const Options& options, platform::Settings& settings)
{
  // The windows end with the program, not the program with a window.
  QApplication::setQuitOnLastWindowClosed(false);
  // Title bars and taskbars show tunzel's own icon, not the toolkit's.
  QApplication::setWindowIcon(ProgramIcon());

  Program program(options, settings);
  Form1& form = program.form;
  program.desktop.SetCursorSource([] {
    const QPoint at = QCursor::pos();
    return win32::POINT{at.x(), at.y()};
  });

  // The room's lines also go to standard output, as in the terminal run: a log of the room.
  console::ConsoleFrontEnd echo(program.loop, program.client, program.localRoom, stdout, options.raw);
  clientwindow::ClientWindow clientWindow(program.client, program.localRoom);
  // Why the Icecast server refused the stream stays in sight in the client's status bar.
  auto* streamNotice = new QLabel(&clientWindow);
  streamNotice->setObjectName(QStringLiteral("streamNotice"));
  streamNotice->hide();
  clientWindow.statusBar()->addPermanentWidget(streamNotice);
  // That nobody hears what plays, for want of a sound device, stays in sight too.
  auto* soundNotice = new QLabel(&clientWindow);
  soundNotice->setObjectName(QStringLiteral("soundNotice"));
  soundNotice->setTextFormat(Qt::PlainText);
  soundNotice->hide();
  clientWindow.statusBar()->addPermanentWidget(soundNotice);
  program.onStreamRefusal = [streamNotice](const QString& line) {
    streamNotice->setText(line);
    streamNotice->show();
  };

  // Why a setting could not be saved (a full disk) stays in sight until a save succeeds again.
  auto* settingsNotice = new QLabel(&clientWindow);
  settingsNotice->setObjectName(QStringLiteral("settingsNotice"));
  settingsNotice->setTextFormat(Qt::PlainText);
  settingsNotice->hide();
  clientWindow.statusBar()->addPermanentWidget(settingsNotice);
  settings.SetNoticeHandler([notice = QPointer<QLabel>(settingsNotice)](const QString& text) {
    if (!notice)
      return;
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
  });
  struct ForgetNotice {
    platform::Settings& settings;
    ~ForgetNotice() { settings.SetNoticeHandler(nullptr); }
  } forgetNotice{settings};

  // A second start shows the running one's windows, silently, and ends.
  const auto showTheRunningOne = [&program] {
    QString why;
    if (!RunningInstance::AskToShow(program.instance.Dir(), why))
      platform::ReportOnce("desktop", "another tunzel runs, but it could not be asked to show itself",
                           why.toStdString());
    return 0;
  };
  if (program.alreadyRunning)
    return showTheRunningOne();
  if (!program.WaitForRoom(false))
    return 0;
  if (!program.Load())
    return showTheRunningOne();

  // Closing the chat window, or its Quit, ends tunzel as the panel's "e" does.
  clientWindow.SetQuitHandler([&form] { form.Unload(); });
  const QPointer<clientwindow::ClientWindow> chat(&clientWindow);
  const auto hint = [&settings, chat] {
    if (chat)
      chat->SetHint(settings.GetSetting(kSettingsApp, kDirectorySection, kDirectoryKey).isEmpty() ? kFirstRunHint
                                                                                                  : QString());
  };
  hint();
  // A ".dir" is answered in the room once its directory is saved.
  const platform::Subscription hintSeen =
      program.client.SubscribeLines([hint](const QString&, const QString&) { hint(); });

  // The owner is read from the welcome window: without it nothing is obeyed, and the owner is told
  // so where he looks, with the way back.
  aolclient::ChatClient& client = program.client;
  const auto welcomeNotice = [&client, chat] {
    if (chat)
      chat->SetNotice(!client.ScreenName().isEmpty() && !client.WelcomeOpen() ? kWelcomeClosedNotice : QString());
  };
  welcomeNotice();
  const platform::Subscription welcomeSeen = client.SubscribeChanges(welcomeNotice);

  const auto kept = [&settings](const QString& key) {
    return PlaceFromText(settings.GetSetting(kSettingsApp, kPlaceSection, key));
  };
  const QSize panelSize = QSize(form.width, form.height) / kTwipsPerPixel;
  const QPoint panelPlace =
      ShowChatWindow(clientWindow, program.loop, panelSize, kept(kChatPlaceKey), kept(kPanelPlaceKey));
  Panel panel(form, program.desktop, panelPlace);

  const auto showPanel = [&form] {
    form.visible = true;
    ++form.showRequests;
    form.Changed();
  };
  DesktopTray tray({[&clientWindow] { clientWindow.ShowAndRaise(); }, showPanel, [&form] { form.Unload(); }});

  // A second start asks this one to show its windows.
  RunningInstance running(program.instance.Dir(), [&clientWindow, &form] {
    clientWindow.ShowAndRaise();
    if (form.visible) {
      ++form.showRequests;
      form.Changed();
    }
  });

  QTimer nowPlaying;
  QObject::connect(&nowPlaying, &QTimer::timeout, &nowPlaying, [&program, &clientWindow, &tray, soundNotice] {
    const QString text = NowPlayingText(program.watchedPlayer);
    const QString sound = SoundNotice(program.watchedPlayer);
    clientWindow.SetStatusLine(text);
    if (soundNotice->text() != sound) {
      soundNotice->setText(sound);
      soundNotice->setVisible(!sound.isEmpty());
    }
    tray.SetNowPlaying(text, sound);
  });
  nowPlaying.start(kNowPlayingMs);

  Termination terminate([&form] { form.Unload(); });
  const int code = program.loop.Run();
  // The next run opens the windows where they stand now.
  settings.SaveSetting(kSettingsApp, kPlaceSection, kChatPlaceKey, PlaceText(clientWindow.frameGeometry()));
  settings.SaveSetting(kSettingsApp, kPlaceSection, kPanelPlaceKey,
                       PlaceText(QRect(QPoint(form.left, form.top) / kTwipsPerPixel, panelSize)));
  return code;
}
