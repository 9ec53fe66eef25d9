// The client window's transcript, offscreen: what one line typed into the input box costs the
// program's thread on a transcript of 500 lines against an empty one, and what a listing of 20,000
// lines written into the transcript (a .play with many matches) costs and how long it holds the loop.

#include "common/BenchData.h"
#include "common/Rig.h"

#include "form/Bridge.h"
#include "widgets/clientwindow/ClientWindow.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>

namespace {

/** The window on the rig's client, shown at its opening size, with `lines` member lines in it. */
struct Shown {
  explicit Shown(int lines) : window(rig.client, &rig.room)
  {
    window.show();
    input = window.findChild<QLineEdit*>(QStringLiteral("input"));
    transcript = window.findChild<QTextBrowser*>(QStringLiteral("transcript"));
    for (int i = 0; i < lines; ++i)
      rig.room.MemberSays(QStringLiteral("alice"),
                          QStringLiteral("line %1 of what was said before, long enough to wrap once or twice in a "
                                         "window of the opening size, <b>with</b> some markup")
                              .arg(i));
    Settle();
  }

  /** Runs the loop until nothing is left to do, the window's deferred work included. */
  static void Settle()
  {
    for (int i = 0; i < 5; ++i)
      QCoreApplication::processEvents(QEventLoop::AllEvents);
  }

  /** Types `line` into the input box key by key and presses Enter, as a person does. */
  void Type(const QString& line)
  {
    for (const QChar c : line) {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(input, &press);
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
      QApplication::sendEvent(input, &release);
      Settle();
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(input, &enter);
  }

  bench::Rig rig;
  clientwindow::ClientWindow window;
  QLineEdit* input = nullptr;
  QTextBrowser* transcript = nullptr;
};

/** Processor time of one typed line (a chat line, no command), from its first key to its row shown. */
void TypedLine(benchmark::State& state)
{
  Shown shown(static_cast<int>(state.range(0)));
  bench::Samples costs;
  int i = 0;
  for (auto _ : state) {
    const double start = bench::ThreadCpu();
    shown.Type(QStringLiteral("hello everybody, this is line %1").arg(i++));
    Shown::Settle();
    costs.Add(bench::ThreadCpu() - start);
  }
  bench::Report(state, "cpu_ms", costs);
}
BENCHMARK(TypedLine)->Arg(0)->Arg(500)->Iterations(100)->Unit(benchmark::kMillisecond);

/** Processor time of one member's line, from said in the room to its row shown and painted. */
void AppendedLine(benchmark::State& state)
{
  Shown shown(static_cast<int>(state.range(0)));
  bench::Samples costs;
  int i = 0;
  for (auto _ : state) {
    const double start = bench::ThreadCpu();
    shown.rig.room.MemberSays(QStringLiteral("bob"), QStringLiteral("hello everybody, this is line %1").arg(i++));
    Shown::Settle();
    costs.Add(bench::ThreadCpu() - start);
  }
  bench::Report(state, "cpu_ms", costs);
}
BENCHMARK(AppendedLine)->Arg(0)->Arg(500)->Arg(5000)->Iterations(200)->Unit(benchmark::kMillisecond);

/**
 * A listing of 20,000 numbered lines written into the transcript, as .play writes its matches:
 * processor and wall time until its last line shows, and the longest the loop went without turning
 * (a 5 ms timer's largest gap).
 */
void Listing(benchmark::State& state)
{
  const int lines = static_cast<int>(state.range(0));
  QString listing;
  for (int i = 1; i <= lines; ++i)
    listing += QStringLiteral("%1. artist %1 - words of the song %1\r").arg(i);
  const QString last = QStringLiteral("%1. artist %1 - words of the song %1").arg(lines);
  bench::Samples cpu;
  bench::Samples wall;
  bench::Samples stuck;
  for (auto _ : state) {
    Shown shown(0);
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longest = std::max(longest, sinceTick.nsecsElapsed() / 1e9);
      sinceTick.restart();
    });
    tick.start(5);
    const double start = bench::ThreadCpu();
    const double began = bench::Now();
    sinceTick.start();
    QTimer::singleShot(0, [&] { SetText(shown.rig.client.Transcript(), listing); });
    const auto done = [&] { return shown.transcript->document()->lastBlock().text() == last; };
    while (!done() && bench::Now() - began < 600)
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    longest = std::max(longest, sinceTick.nsecsElapsed() / 1e9);
    if (!done()) {
      state.SkipWithError("the listing's last line never showed");
      return;
    }
    cpu.Add(bench::ThreadCpu() - start);
    wall.Add(bench::Now() - began);
    stuck.Add(longest);
  }
  bench::Report(state, "cpu_ms", cpu);
  bench::Report(state, "wall_ms", wall);
  bench::Report(state, "stuck_ms", stuck);
}
BENCHMARK(Listing)->Arg(20000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
