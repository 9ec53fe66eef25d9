#include "app/Termination.h"

#include "app/InputReader.h"
#include "system/diagnostics/ReportOnce.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// A stuck loop (a blocked write to a terminal that does not read, say) never sees the signal's byte;
// so the first signal also sets a timer, and if the loop has not ended by then the signal's default
// action ends the program, within a second of the signal.
constexpr long kGraceNanoseconds = 900'000'000;
timer_t g_graceTimer{};
bool g_haveGraceTimer = false;
volatile std::sig_atomic_t g_firstSignal = 0;

/** Starts the grace period, or with `nanoseconds` 0 stops it; both are safe in a signal handler. */
void SetGrace(long nanoseconds)
{
  if (g_haveGraceTimer) {
    itimerspec when{};
    when.it_value.tv_nsec = nanoseconds;
    ::timer_settime(g_graceTimer, 0, &when, nullptr);
  } else {
    ::alarm(nanoseconds > 0 ? 1 : 0);
  }
}

extern "C" void OnTerminate(int signal)
{
  // The interrupted code may be about to read errno; the write must not change it.
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
  if (g_firstSignal == 0) {
    g_firstSignal = signal;
    SetGrace(kGraceNanoseconds);
  }
  errno = saved;
}

extern "C" void OnGraceOver(int)
{
  InputReader::RestoreStandardInput();
  ::signal(g_firstSignal, SIG_DFL);
  ::raise(g_firstSignal);
}

} // namespace

void Termination::InstallHandlers()
{
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
    // A handler must never wait: with the loop stuck and the pair full, more bytes are not needed.
    ::fcntl(g_signalPipe[1], F_SETFL, ::fcntl(g_signalPipe[1], F_GETFL) | O_NONBLOCK);
    sigevent expiry{};
    expiry.sigev_notify = SIGEV_SIGNAL;
    expiry.sigev_signo = SIGALRM;
    g_haveGraceTimer = ::timer_create(CLOCK_MONOTONIC, &expiry, &g_graceTimer) == 0;
    std::signal(SIGALRM, OnGraceOver);
    // A closed terminal (SIGHUP) ends the program as a request to end it does. A signal that was
    // ignored when the program started (nohup, a background job) stays ignored.
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
      struct sigaction current {};
      if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        continue;
      std::signal(number, OnTerminate);
    }
  } else {
    platform::ReportOnce("signals", "socketpair", std::strerror(errno),
                         "SIGTERM, SIGINT and SIGHUP end the program without its unload line");
  }
  std::signal(SIGPIPE, SIG_IGN);
}

Termination::Termination(std::function<void()> onSignal) : m_onSignal(std::move(onSignal))
{
  if (g_signalPipe[0] < 0)
    return;
  m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
  QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
    char byte;
    [[maybe_unused]] const auto n = ::read(g_signalPipe[0], &byte, 1);
    m_onSignal();
  });
}

Termination::~Termination()
{
  // The loop has ended; what is left of the shutdown is no longer held to the grace period.
  SetGrace(0);
}
