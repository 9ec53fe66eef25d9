// A member's line on an 80-column terminal, written by the console front end into a pseudo-terminal:
// whatever the member puts into it, no row of it can pass for a line of the owner's.

#include "platform/console/ConsoleFrontEnd.h"
#include "support/QStringPrinter.h"
#include "support/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

/** A pseudo-terminal of 80 columns: what is written to `out` is read back from the other side. */
class Terminal {
public:
  Terminal()
  {
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
      return;
    const int slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0)
      return;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ::ioctl(slave, TIOCSWINSZ, &size);
    out = ::fdopen(slave, "w");
    ::fcntl(m_master, F_SETFL, O_NONBLOCK);
  }
  ~Terminal()
  {
    if (out)
      std::fclose(out);
    if (m_master >= 0)
      ::close(m_master);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  /** The rows written so far, as the terminal ends them ("\r\n"). */
  QStringList Rows()
  {
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(m_master, chunk, sizeof chunk)) > 0)
      m_read.append(chunk, got);
    return QString::fromUtf8(m_read).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  }

  std::FILE* out = nullptr;

private:
  int m_master = -1;
  QByteArray m_read;
};

/** The columns `row` takes: tabs stop every 8 columns, the one wide character of the cases takes 2. */
int Columns(const QString& row)
{
  int column = 0;
  for (const QChar c : row)
    column = c == u'\t' ? (column / 8 + 1) * 8 : column + (c == u'\u65E5' ? 2 : 1);
  return column;
}

const QString kForged = QStringLiteral("me:\t-\u203A now playing \u203A forged [00:03]");

struct MemberLine {
  const char* name;
  QString text;
};

void PrintTo(const MemberLine& c, std::ostream* os) { *os << c.name; }

class ForgedRow : public ::testing::TestWithParam<MemberLine> {};

TEST_P(ForgedRow, AMembersLineNeverShowsARowThatBeginsAsASpeakersDoes)
{
  Terminal terminal;
  ASSERT_NE(terminal.out, nullptr) << "no pseudo-terminal";
  World w;
  console::ConsoleFrontEnd console(w.loop, w.client, &w.room, terminal.out, false);
  w.Member(QStringLiteral("bob"), GetParam().text);
  const QStringList rows = terminal.Rows();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_TRUE(rows.first().startsWith(QStringLiteral("bob:\t"))) << rows.first().toStdString();
  for (qsizetype i = 1; i < rows.size(); ++i)
    EXPECT_TRUE(rows.at(i).startsWith(u'\t')) << "row " << i << ": " << rows.at(i).toStdString();
  for (const QString& row : rows)
    EXPECT_LE(Columns(row), 80) << row.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Lines, ForgedRow,
                         ::testing::Values(MemberLine{"Spaces", QStringLiteral("hi") + QString(70, u' ') + kForged},
                                           MemberLine{"Tabs", QStringLiteral("hi") + QString(9, u'\t') + kForged},
                                           MemberLine{"NoBlanks", QString(72, u'x') + kForged},
                                           MemberLine{"WideCharacters", QString(36, u'\u65E5') + kForged},
                                           MemberLine{"Long", QString(200, u'y') + kForged}),
                         [](const ::testing::TestParamInfo<MemberLine>& c) { return std::string(c.param.name); });

} // namespace
