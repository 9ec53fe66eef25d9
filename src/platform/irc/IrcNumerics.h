#pragma once

#include <QLatin1String>
#include <QString>

#include <algorithm>
#include <array>

namespace irc {

/** The server replies this client acts on, by the names the protocol gives them. */
namespace numeric {

inline constexpr QLatin1String kWelcome("001");
inline constexpr QLatin1String kISupport("005");
inline constexpr QLatin1String kChannelModeIs("324");
inline constexpr QLatin1String kNamesReply("353");
inline constexpr QLatin1String kEndOfNames("366");

inline constexpr QLatin1String kNoSuchChannel("403");
inline constexpr QLatin1String kCannotSendToChannel("404");
inline constexpr QLatin1String kTooManyChannels("405");
inline constexpr QLatin1String kErroneousNickname("432");
inline constexpr QLatin1String kNicknameInUse("433");
inline constexpr QLatin1String kNickCollision("436");
inline constexpr QLatin1String kUnavailableResource("437");
inline constexpr QLatin1String kPasswordMismatch("464");
inline constexpr QLatin1String kChannelIsFull("471");
inline constexpr QLatin1String kInviteOnlyChannel("473");
inline constexpr QLatin1String kBannedFromChannel("474");
inline constexpr QLatin1String kBadChannelKey("475");
inline constexpr QLatin1String kBadChannelMask("476");
inline constexpr QLatin1String kNeedRegisteredNick("477");
inline constexpr QLatin1String kBadChannelName("479");
inline constexpr QLatin1String kChanOpPrivilegesNeeded("482");
inline constexpr QLatin1String kSecureOnlyChannel("489");
inline constexpr QLatin1String kOperOnlyChannel("520");

/** A reply that refuses a JOIN: the channel is not entered, and the reply's last parameter says why. */
inline bool RefusesJoin(const QString& command)
{
  constexpr std::array codes{kNoSuchChannel,     kTooManyChannels,   kChannelIsFull,  kInviteOnlyChannel,
                             kBannedFromChannel, kBadChannelKey,     kBadChannelMask, kNeedRegisteredNick,
                             kBadChannelName,    kSecureOnlyChannel, kOperOnlyChannel};
  return std::ranges::any_of(codes, [&command](QLatin1String code) { return command == code; });
}

/** A reply that refuses a nick during registration. */
inline bool RefusesNick(const QString& command)
{
  return command == kErroneousNickname || command == kNicknameInUse || command == kNickCollision;
}

/** An error reply of any kind (400 to 599). */
inline bool IsError(const QString& command)
{
  return command.size() == 3 && (command[0] == u'4' || command[0] == u'5') && command[1].isDigit() &&
         command[2].isDigit();
}

} // namespace numeric
} // namespace irc
