#include "platform/stream/StreamUrl.h"
#include "support/QStringPrinter.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
  const char* url;
  bool valid;
  bool tls = false;
  const char* host = "";
  quint16 port = 0;
  const char* mount = "";
  const char* listener = "";
};

class StreamUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(StreamUrl, ParsesTheMountOrSaysWhatIsWrong)
{
  const UrlCase& c = GetParam();
  QString error;
  const std::optional<stream::StreamTarget> target = stream::ParseStreamUrl(QString::fromUtf8(c.url), error);
  ASSERT_EQ(target.has_value(), c.valid) << c.url << ": " << error.toStdString();
  if (!c.valid) {
    EXPECT_FALSE(error.isEmpty()) << c.url;
    return;
  }
  EXPECT_EQ(target->tls, c.tls);
  EXPECT_EQ(target->host, QString::fromUtf8(c.host));
  EXPECT_EQ(target->port, c.port);
  EXPECT_EQ(target->mount, QString::fromUtf8(c.mount));
  EXPECT_EQ(stream::ListenerUrl(*target), QString::fromUtf8(c.listener));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StreamUrl,
    ::testing::Values(UrlCase{"icecast://localhost:8000/tunzel.mp3", true, false, "localhost", 8000, "/tunzel.mp3",
                              "http://localhost:8000/tunzel.mp3"},
                      UrlCase{"icecast://localhost/tunzel.mp3", true, false, "localhost", 8000, "/tunzel.mp3",
                              "http://localhost:8000/tunzel.mp3"},
                      UrlCase{"ICECAST://Radio.Example.org:80/live/a_b-c~d", true, false, "Radio.Example.org", 80,
                              "/live/a_b-c~d", "http://Radio.Example.org:80/live/a_b-c~d"},
                      UrlCase{"icecasts://127.0.0.1:8443/s.mp3", true, true, "127.0.0.1", 8443, "/s.mp3",
                              "https://127.0.0.1:8443/s.mp3"},
                      UrlCase{"icecast://[::1]:8001/m", true, false, "::1", 8001, "/m", "http://[::1]:8001/m"},
                      UrlCase{"icecast://[::1]/m", true, false, "::1", 8000, "/m", "http://[::1]:8000/m"},
                      UrlCase{"  icecast://h:1/m  ", true, false, "h", 1, "/m", "http://h:1/m"},
                      UrlCase{"icecast://h:65535/m", true, false, "h", 65535, "/m", "http://h:65535/m"},
                      UrlCase{"http://localhost:8000/tunzel.mp3", false}, UrlCase{"icecast:/localhost/m", false},
                      UrlCase{"", false}, UrlCase{"icecast://", false}, UrlCase{"icecast:///m", false},
                      UrlCase{"icecast://localhost", false}, UrlCase{"icecast://localhost:8000", false},
                      UrlCase{"icecast://localhost:8000/", false}, UrlCase{"icecast://localhost:0/m", false},
                      UrlCase{"icecast://localhost:65536/m", false}, UrlCase{"icecast://localhost:+80/m", false},
                      UrlCase{"icecast://localhost:/m", false}, UrlCase{"icecast://localhost:80a/m", false},
                      UrlCase{"icecast://local host/m", false}, UrlCase{"icecast://-host/m", false},
                      UrlCase{"icecast://[::1/m", false}, UrlCase{"icecast://[]/m", false},
                      UrlCase{"icecast://[::1]x/m", false}, UrlCase{"icecast://[zz::1]/m", false},
                      UrlCase{"icecast://h/m?x=1", false}, UrlCase{"icecast://h/m#top", false},
                      UrlCase{"icecast://h/m n", false}, UrlCase{"icecast://h/m\r\nX-Evil: 1", false},
                      UrlCase{"icecast://h/m%2e", false}, UrlCase{"icecast://h/m\xc3\xa9", false},
                      UrlCase{"icecast://source:hackme@h:8000/m", false}));

TEST(StreamUrl, ARefusedPasswordInTheAddressIsNotRepeated)
{
  QString error;
  EXPECT_FALSE(stream::ParseStreamUrl(QStringLiteral("icecast://source:s3cr3t@localhost:8000/m"), error));
  EXPECT_FALSE(error.contains(QStringLiteral("s3cr3t"))) << error.toStdString();
  EXPECT_TRUE(error.contains(QStringLiteral("--stream-password-file"))) << error.toStdString();
}

} // namespace
