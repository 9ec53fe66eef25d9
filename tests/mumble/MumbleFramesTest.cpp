/*
 * Checks the byte-level coding of Mumble's messages in memory, with no server. Frames, varints and
 * Opus voice packets are built by one function and taken apart by its counterpart, while literal
 * hex pins the bytes that a round trip alone would not prove. The frame reader keeps state: Append
 * hands it bytes and Next is called until it yields nothing.
 */
#include "platform/mumble/MumbleFrames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using mumble::FrameReader;
using mumble::MessageType;

TEST(MumbleFrames, AFrameIsTheTypeAndTheLengthBigEndianThenThePayload)
{
  const QByteArray frame = mumble::Frame(MessageType::TextMessage, QByteArray("hello"));
  // The type takes two bytes (000b, 11) and the length four (00000005 for "hello"), so the header
  // is six bytes long.
  EXPECT_EQ(frame, QByteArray::fromHex("000b00000005") + "hello");
}

TEST(MumbleFrames, TheReaderFindsEveryFrameHoweverTheBytesAreSplit)
{
  QByteArray stream;
  // For i = 0 the payload is empty, so the stream also holds a frame that is nothing but its
  // header.
  for (int i = 0; i < 5; ++i)
    stream += mumble::Frame(static_cast<MessageType>(i), QByteArray(i * 100, static_cast<char>('a' + i)));
  // One byte at a time cuts inside each header, five stops one byte short of the first, seven runs
  // one byte past it, and the last size hands over all five frames at once.
  for (const qsizetype piece : {qsizetype{1}, qsizetype{5}, qsizetype{7}, stream.size()}) {
    FrameReader reader;
    std::vector<FrameReader::Frame> frames;
    for (qsizetype at = 0; at < stream.size(); at += piece) {
      reader.Append(stream.mid(at, piece));
      // One Append may complete several frames, so the reader is drained before it gets more.
      while (auto frame = reader.Next())
        frames.push_back(*frame);
    }
    ASSERT_EQ(frames.size(), 5U) << "pieces of " << piece;
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(frames[i].type, i);
      EXPECT_EQ(frames[i].payload, QByteArray(i * 100, static_cast<char>('a' + i)));
    }
  }
}

TEST(MumbleFrames, AFrameLongerThanTheLimitBreaksTheStreamInsteadOfBeingBuffered)
{
  FrameReader reader;
  reader.Append(QByteArray::fromHex("000bffffffff") + QByteArray(1000, 'x'));
  EXPECT_FALSE(reader.Next());
  // Next also gives nothing for a frame that is merely incomplete; Broken is what tells the two
  // apart.
  EXPECT_TRUE(reader.Broken());
}

TEST(MumbleFrames, VarintsHaveTheProtocolsFormsAndReadBack)
{
  // The values sit on both sides of each change of length: 0x7F fits one byte, while 0x80 needs
  // two, the marker bits 10 followed by fourteen bits of value, hence 8080.
  const std::vector<std::pair<std::uint64_t, QByteArray>> cases{
      {0, QByteArray::fromHex("00")},
      {0x7F, QByteArray::fromHex("7f")},
      {0x80, QByteArray::fromHex("8080")},
      {0x3FFF, QByteArray::fromHex("bfff")},
      {0x4000, QByteArray::fromHex("c04000")},
      {0x1FFFFF, QByteArray::fromHex("dfffff")},
      {0x200000, QByteArray::fromHex("e0200000")},
      {0xFFFFFFF, QByteArray::fromHex("efffffff")},
      {0x10000000, QByteArray::fromHex("f010000000")},
      {0x100000000ULL, QByteArray::fromHex("f40000000100000000")},
  };
  for (const auto& [value, bytes] : cases) {
    QByteArray out;
    mumble::AppendVarint(out, value);
    EXPECT_EQ(out.toHex(), bytes.toHex()) << value;
    qsizetype at = 0;
    EXPECT_EQ(mumble::ReadVarint(out, at), value);
    EXPECT_EQ(at, out.size());
    // Without its last byte no form may be read, and the one-byte forms become empty input here.
    qsizetype short_at = 0;
    EXPECT_FALSE(mumble::ReadVarint(out.left(out.size() - 1), short_at)) << value;
  }
}

TEST(MumbleFrames, AnOpusVoicePacketCarriesCodecSequenceLengthAndTheLastBit)
{
  const QByteArray opus(300, 'o');
  const QByteArray packet = mumble::OpusVoicePacket(1000, opus, false);
  EXPECT_EQ(static_cast<unsigned char>(packet[0]), 0x80); // codec 4 in the top three bits, target 0
  const auto voice = mumble::ReadOpusVoicePacket(packet, false);
  ASSERT_TRUE(voice);
  EXPECT_EQ(voice->sequence, 1000U);
  EXPECT_EQ(voice->opus, opus);
  EXPECT_FALSE(voice->last);

  const auto last = mumble::ReadOpusVoicePacket(mumble::OpusVoicePacket(1001, QByteArray(), true), false);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->last);
  EXPECT_TRUE(last->opus.isEmpty());

  // What the server passes on carries the speaker's session after the header.
  QByteArray relayed = packet.left(1);
  // The session goes in as a varint between the header byte and the unchanged rest, which is why
  // the reader must be told by its second argument which layout to expect.
  mumble::AppendVarint(relayed, 7);
  relayed += packet.mid(1);
  const auto heard = mumble::ReadOpusVoicePacket(relayed, true);
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->session, 7U);
  EXPECT_EQ(heard->opus, opus);
  EXPECT_FALSE(mumble::ReadOpusVoicePacket(packet.left(packet.size() - 1), false)) << "data cut short";
}

} // namespace
