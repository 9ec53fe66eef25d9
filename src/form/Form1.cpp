#include "form/Form1.h"

#include "form/ButtonTops.h"
#include "form/Titles.h"

#include <memory>
#include <utility>

namespace {
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kNavy{0, 0, 128};
} // namespace

Form1::Form1(platform::EventLoop& eventLoop, platform::Settings& store, MediaPlayer& player, ChatMonitor& chat1,
             ChatMonitor& chat2, ChatMonitor& chat3, QStringList playable)
    : loop(eventLoop), settings(store), MediaPlayer1(player), Chat1(chat1), Chat2(chat2), Chat3(chat3),
      File1(std::move(playable)), tmrloop(eventLoop, 1)
{
  Label1 = {kFilesTitle, 340, 90, 2085, 195, kWhite, true};
  Label2 = {QStringLiteral("&files"), 1560, kButtonTop, 255, 195, kNavy, true};
  Label3 = {QStringLiteral("&coms"), 1920, kButtonTop, 375, 195, kNavy, true};
  Label4 = {QStringLiteral("&ok"), 2360, kButtonTop, 165, 195, kNavy, true};
  Label5 = {QString(), 40, 40, 2550, 300, kWhite, true};
  Label6 = {QStringLiteral("loop: off"), 360, 1920, 615, 195, Rgb{}, false};
  Label7 = {QStringLiteral("e"), 2375, kCloseTop, 135, 195, kWhite, true};
  File1.SetReads(std::make_unique<PostedReads>(eventLoop), eventLoop);
  File1.onChanged = [this] { Changed(); };
  lstcoms.onChanged = [this] { Changed(); };
}

void Form1::Changed() { m_observers.Notify(); }
