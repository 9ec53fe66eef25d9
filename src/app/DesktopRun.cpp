#include "app/Options.h"
#include "app/Program.h"
#include "app/Runs.h"
#include "app/Termination.h"
#include "platform/clientwindow/ClientWindow.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "window/Panel.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QStatusBar>

int RunDesktop(const Options& options, platform::Settings& settings)
{
  // Closing the chat client's window leaves tunzel running, as it would beside a real client.
  QApplication::setQuitOnLastWindowClosed(false);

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
  program.onStreamRefusal = [streamNotice](const QString& line) {
    streamNotice->setText(line);
    streamNotice->show();
  };

  if (!program.WaitForRoom(false) || !program.Load())
    return 0;

  clientWindow.show();
  Panel panel(form, program.desktop);
  panel.raise();
  panel.activateWindow();

  Termination terminate([&form] { form.Unload(); });
  return program.loop.Run();
}
