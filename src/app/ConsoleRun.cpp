/*
 * Runs tunzel in a terminal: the Program is built, the console front end prints the room, and once
 * the room is there and the form loaded, standard input drives it until the loop ends.
 */
#include "app/InputReader.h"
#include "app/Options.h"
#include "app/Program.h"
#include "app/Runs.h"
#include "app/Termination.h"
#include "commands/songs/SongLookup.h"
#include "platform/console/ConsoleFrontEnd.h"
#include "system/diagnostics/ReportOnce.h"

int RunConsole(const Options& options, platform::Settings& settings)
{
  Program program(options, settings);
  Form1& form = program.form;
  if (program.alreadyRunning) {
    platform::Tell("lock", "another tunzel is already running; this one ends");
    return 1;
  }

  console::ConsoleFrontEnd console(program.loop, program.client, program.localRoom, stdout, options.raw);
  console.AddCommand(QStringLiteral("dblclick"), [&form](const QString& name) {
    if (!DoubleClickFile(form, name.trimmed()))
      platform::Tell("console", "no file " + name.trimmed().toStdString() + " in the list");
  });
  console.SetEndHandler([&form] { form.Unload(); });

  if (!program.WaitForRoom(true) || !program.Load())
    return 0;

  Termination terminate([&form] { form.Unload(); });
  // Made only after the load, so lines typed earlier stay unread until the form can answer them.
  InputReader input(console);
  return program.loop.Run();
}
