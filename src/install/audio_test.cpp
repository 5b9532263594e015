/*
 * Checks the WAV header byte by byte and, where the decoder is built in, the whole path from Ogg
 * Vorbis to PCM. No sound files are needed: sine_ogg encodes a tone with libvorbisenc, and the
 * tests decode it, measure it or damage it. Failures are compared as full messages through
 * failure_of. Without the decoder, a single test checks the refusal instead.
 */
#include "install/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "base/binary.h"
#include "base/error.h"

#ifdef TAZEL_HAVE_VORBIS
#include <vorbis/vorbisenc.h>
#endif

namespace tazel {
namespace {

using namespace std::string_literals;

// Returns a plain word on success, so that an input which wrongly decodes shows up as a mismatch
// in the comparison. Exceptions of other types pass through and fail the test.
std::string failure_of(std::string_view bytes) {
  try {
    ogg_to_wav(bytes, "mymod/audio/x.ogg");
  } catch (const Failure& e) {
    return e.message();
  }
  return "decoded";
}

// The fields are little-endian: 0C 04 is 1036, 44 AC is 44100, 10 B1 02 is 176400 and E8 03 is
// 1000. The s suffix is essential, as a plain literal would end at its first zero byte.
TEST(Audio, WavHeaderOfPcmSamples) {
  EXPECT_EQ(
      "RIFF\x0C\x04\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
      "\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00"
      "data\xE8\x03\x00\x00"s,
      wav_header(2, 44100, 1000));
  EXPECT_EQ(44u, wav_header(1, 22050, 0).size());
}

#ifdef TAZEL_HAVE_VORBIS

// A page's header and body are separate buffers in libogg; the file needs them back to back.
void append_page(std::string& out, const ogg_page& page) {
  out.append(reinterpret_cast<const char*>(page.header), static_cast<std::size_t>(page.header_len));
  out.append(reinterpret_cast<const char*>(page.body), static_cast<std::size_t>(page.body_len));
}

// A sine of `frequency` Hz at half the full scale, `seconds` long, on every channel, encoded
// as Ogg Vorbis.
std::string sine_ogg(int channels, long rate, double frequency, double seconds) {
  vorbis_info info;
  vorbis_info_init(&info);
  EXPECT_EQ(0, vorbis_encode_init_vbr(&info, channels, rate, 0.4f));
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 1);
  std::string out;
  ogg_page page;
  ogg_packet identification, comments, codebooks;
  vorbis_analysis_headerout(&dsp, &comment, &identification, &comments, &codebooks);
  // The three header packets come first, in this order. Flushing them makes the sound start on a
  // page of its own, as Vorbis in Ogg requires.
  ogg_stream_packetin(&stream, &identification);
  ogg_stream_packetin(&stream, &comments);
  ogg_stream_packetin(&stream, &codebooks);
  while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);
  const long frames = std::lround(static_cast<double>(rate) * seconds);
  // The comparison includes equality to allow one last round with n = 0. For 11025 frames there
  // are ten rounds of 1024, one of 785, then the empty one, which moves done to 11026 and ends the
  // loop.
  for (long done = 0; done <= frames;) {
    const long n = std::min(1024L, frames - done);
    if (n > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
          buffer[c][i] = static_cast<float>(
              0.5 * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(done + i) /
                             static_cast<double>(rate)));
    }
    // Writing 0 frames tells the encoder that the sound is over. It then marks the last packet as
    // the end of the stream, without which the decoder would call the file truncated.
    vorbis_analysis_wrote(&dsp, static_cast<int>(n));
    done += n > 0 ? n : 1;
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) append_page(out, page);
      }
    }
  }
  while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);
  // The block and the dsp state refer to info, so info is cleared last.
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

// An Ogg stream of one page holding one packet of `text`.
std::string one_packet_ogg(std::string text) {
  ogg_stream_state stream;
  ogg_stream_init(&stream, 7);
  ogg_packet packet{};
  packet.packet = reinterpret_cast<unsigned char*>(text.data());
  packet.bytes = static_cast<long>(text.size());
  // Both marks are set because this packet is the whole stream. The page check therefore passes,
  // and the failure comes from opening the stream as Vorbis.
  packet.b_o_s = 1;
  packet.e_o_s = 1;
  ogg_stream_packetin(&stream, &packet);
  std::string out;
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) append_page(out, page);
  ogg_stream_clear(&stream);
  return out;
}

TEST(Audio, DecodesOggVorbisToPcmWav) {
  const std::string wav = ogg_to_wav(sine_ogg(2, 22050, 441, 0.5), "sine.ogg");
  ASSERT_GE(wav.size(), 44u);
  // Offset 40 holds the size field of the data chunk, the last 4 bytes of the header.
  const std::uint32_t data_bytes = read_uint32(wav, 40);
  EXPECT_EQ(wav.size() - 44, data_bytes);
  EXPECT_EQ(wav_header(2, 22050, data_bytes), wav.substr(0, 44));
  // Every frame of the half second, two channels of 16 bits each.
  EXPECT_EQ(11025u * 4, data_bytes);
  // The sine itself: its peak near half the full scale, 441 cycles a second.
  int peak = 0;
  // A cycle changes sign twice, so 441 Hz over half a second gives about 220.5 * 2 = 441
  // crossings.
  int crossings = 0;
  int previous = 0;
  for (std::size_t at = 44; at + 4 <= wav.size(); at += 4) {
    const auto left = static_cast<std::int16_t>(read_uint16(wav, at));
    // The encoder was given the same samples on both channels, so left and right must agree.
    EXPECT_EQ(left, static_cast<std::int16_t>(read_uint16(wav, at + 2)));
    peak = std::max(peak, std::abs(static_cast<int>(left)));
    if ((previous < 0) != (left < 0)) ++crossings;
    previous = left;
  }
  // Half of 32768 is 16384; the margins allow for Vorbis being lossy.
  EXPECT_NEAR(16384, peak, 1600);
  EXPECT_NEAR(441, crossings, 10);
}

TEST(Audio, DamagedDataFailsNamingTheFile) {
  const std::string ogg = sine_ogg(1, 22050, 440, 0.5);
  std::string flipped = ogg;
  // One changed bit is enough to make a page's checksum wrong.
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
  // The reason depends on which page check fails first. Empty input yields no page at all; a cut
  // file leaves an incomplete page behind; the 8 bytes of "trailing" are too few for a page
  // header, so they stay unread and also count as truncation.
  const std::pair<std::string, std::string> cases[] = {
      {"", "is not Ogg data or is damaged"},
      {"RIFF\x24\x00\x00\x00WAVEfmt not an ogg file at all", "is not Ogg data or is damaged"},
      {ogg.substr(0, ogg.size() / 2), "is truncated"},
      {ogg.substr(0, ogg.size() - 1), "is truncated"},
      {flipped, "is not Ogg data or is damaged"},
      {ogg + "trailing", "is truncated"},
  };
  for (const auto& [bytes, reason] : cases)
    EXPECT_EQ("HANDLE_AUDIO: [mymod/audio/x.ogg] " + reason, failure_of(bytes)) << bytes.size();
  // A whole Ogg stream that holds no Vorbis sound.
  EXPECT_EQ("HANDLE_AUDIO: [mymod/audio/x.ogg] is not an Ogg Vorbis stream",
            failure_of(one_packet_ogg("not a vorbis header")));
}

#else

// The input hardly matters, since this build fails before looking at the bytes.
TEST(Audio, WithoutADecoderOggFilesFailClearly) {
  EXPECT_FALSE(can_decode_ogg());
  EXPECT_EQ(
      "HANDLE_AUDIO: [mymod/audio/x.ogg] cannot be decoded: this build of Tazel has no Ogg "
      "Vorbis decoder",
      failure_of("OggS"));
}

#endif

}  // namespace
}  // namespace tazel
