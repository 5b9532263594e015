/*
 * Turns a folder of sounds into .wav resources in override, and builds the WAV data itself when an
 * Ogg Vorbis file has to be decoded. handle_audio walks the folder and hands each sound to
 * put_sound, which reads it whole and passes either its own bytes or the result of ogg_to_wav to
 * the transaction's writer. Decoding works in memory: the page check runs over the entire input
 * first, then libvorbisfile pulls the same bytes through the stream callbacks. Every failure
 * leaves as a Failure thrown by fail_ogg, so small guard objects release the library state.
 */
#include "install/audio.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/binary.h"
#include "base/bytes.h"
#include "base/error.h"
#include "base/files.h"
#include "base/messages.h"
#include "base/paths.h"
#include "base/platform.h"
#include "game/game_id.h"
#include "install/game_files.h"

#ifdef TAZEL_HAVE_VORBIS
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>
#endif

namespace tazel {
namespace {

// Must equal the length of what wav_header returns: 12 bytes of RIFF and WAVE, 24 of the fmt chunk
// and 8 of the data chunk's head. The decoder reserves this much and later overwrites it in place.
constexpr std::size_t k_wav_header_size = 44;

[[noreturn]] void fail_ogg(const std::string& file, const std::string& reason) {
  throw Failure(fmt::sprintf("HANDLE_AUDIO: [%s] %s", file, reason));
}

#ifdef TAZEL_HAVE_VORBIS

// An Ogg file in memory, read by libvorbisfile through its callbacks.
struct MemoryStream {
  std::string_view bytes;
  std::size_t at = 0;
};

// Follows fread: the result counts whole items, not bytes, and 0 means the end. The subtraction
// cannot wrap, because seeking keeps the position within the data.
std::size_t read_stream(void* out, std::size_t size, std::size_t count, void* source) {
  auto& stream = *static_cast<MemoryStream*>(source);
  if (size == 0 || count == 0) return 0;
  const std::size_t left = stream.bytes.size() - stream.at;
  const std::size_t items = std::min(count, left / size);
  std::memcpy(out, stream.bytes.data() + stream.at, items * size);
  stream.at += items * size;
  return items;
}

// Follows fseek, and refuses a target outside the data without moving. The end itself is allowed,
// since the library seeks there to learn the size.
int seek_stream(void* source, ogg_int64_t offset, int whence) {
  auto& stream = *static_cast<MemoryStream*>(source);
  const auto size = static_cast<ogg_int64_t>(stream.bytes.size());
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<ogg_int64_t>(stream.at);
  else if (whence == SEEK_END)
    base = size;
  else if (whence != SEEK_SET)
    return -1;
  // Compares before adding, so a huge offset cannot overflow. With 100 bytes and the position at
  // 40, SEEK_CUR accepts -40 to 60.
  if (offset < -base || offset > size - base) return -1;
  stream.at = static_cast<std::size_t>(base + offset);
  return 0;
}

long tell_stream(void* source) {
  return static_cast<long>(static_cast<MemoryStream*>(source)->at);
}

// Damage libvorbisfile would pass over: every page must be whole with its checksum right,
// with nothing before, between or after them, and the last must end its stream.
void check_pages(std::string_view bytes, const std::string& file) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  // Needed because fail_ogg throws out of the loop below.
  struct Clear {
    ogg_sync_state& sync;
    ~Clear() { ogg_sync_clear(&sync); }
  } clear{sync};
  constexpr std::size_t k_chunk = 1 << 16;
  bool ended = false;
  long pages = 0;
  for (std::size_t at = 0; at < bytes.size(); at += k_chunk) {
    const std::size_t size = std::min(k_chunk, bytes.size() - at);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(size));
    if (!buffer) fail_ogg(file, "cannot be read: out of memory");
    std::memcpy(buffer, bytes.data() + at, size);
    ogg_sync_wrote(&sync, static_cast<long>(size));
    ogg_page page;
    // A result of 0 asks for more data and ends the inner loop; a negative one means bytes had to
    // be skipped to find a page, which counts as damage here.
    for (int got; (got = ogg_sync_pageout(&sync, &page)) != 0;) {
      if (got < 0) fail_ogg(file, "is not Ogg data or is damaged");
      // Overwritten by each page, so after the loop it speaks for the last page alone.
      ended = ogg_page_eos(&page) != 0;
      ++pages;
    }
  }
  if (pages == 0) fail_ogg(file, "is not Ogg data or is damaged");
  // Bytes the parser holds but never returned as a page are an incomplete page or a short tail.
  if (sync.fill > sync.returned || !ended) fail_ogg(file, "is truncated");
}

std::string decode(std::string_view bytes, const std::string& file) {
  check_pages(bytes, file);
  MemoryStream stream{bytes};
  // The close callback is null because the caller owns the bytes.
  const ov_callbacks callbacks{read_stream, seek_stream, nullptr, tell_stream};
  OggVorbis_File vorbis;
  if (ov_open_callbacks(&stream, &vorbis, nullptr, 0, callbacks) != 0)
    fail_ogg(file, "is not an Ogg Vorbis stream");
  struct Clear {
    OggVorbis_File& vorbis;
    ~Clear() { ov_clear(&vorbis); }
  } clear{vorbis};
  const vorbis_info* info = ov_info(&vorbis, -1);
  if (!info || info->channels < 1 || info->rate < 1) fail_ogg(file, "has no sound");
  const int channels = info->channels;
  const long rate = info->rate;
  // Zeros hold the header's place until the amount of sound is known; the samples are appended
  // after them.
  std::string wav(k_wav_header_size, '\0');
  char block[16384];
  int section = 0;
  for (;;) {
    // The arguments ask for little-endian, 2-byte, signed samples, the format that the header
    // declares.
    const long got = ov_read(&vorbis, block, sizeof block, 0, 2, 1, &section);
    if (got == 0) break;
    if (got < 0) fail_ogg(file, "is damaged");
    // An Ogg file may chain several streams, each with its own format, but the single WAV header
    // can describe only one.
    const vorbis_info* part = ov_info(&vorbis, section);
    if (!part || part->channels != channels || part->rate != rate)
      fail_ogg(file, "changes its channels or rate between streams");
    // Tested before appending, with the reserved header counted in the size.
    if (static_cast<std::int64_t>(wav.size()) + got > k_max_file_size)
      fail_ogg(file, "decodes to more than a file may hold");
    wav.append(block, static_cast<std::size_t>(got));
  }
  const auto data_bytes = static_cast<std::uint32_t>(wav.size() - k_wav_header_size);
  wav.replace(0, k_wav_header_size, wav_header(channels, rate, data_bytes));
  return wav;
}

#endif

// The .wav file a sound of the mod becomes in override, and its bytes.
void put_sound(RunContext& ctx, const std::string& source, const std::string& base,
               bool decode_it) {
  const std::string target = resolve_path(join_resource_name("override", base, "wav"));
  const std::string bytes = read_whole_file(source);
  // Decoding finishes before the writer is called, so a sound that fails to decode leaves its
  // target untouched.
  write_game_file(ctx.transaction.writer(), target, decode_it ? ogg_to_wav(bytes, source) : bytes);
  log_or_print("%s [%s] to [%s]\n", decode_it ? "Decoded" : "Copied", source, target);
}

}  // namespace

std::string wav_header(int channels, std::int64_t rate, std::uint32_t data_bytes) {
  const auto rate32 = static_cast<std::uint32_t>(rate);
  const auto block_align = static_cast<std::uint16_t>(channels * 2);
  auto append_uint32 = [](std::string& out, std::uint32_t value) {
    append_int32(out, static_cast<std::int32_t>(value));
  };
  std::string header;
  header += "RIFF";
  // The RIFF size leaves out its own 8 bytes: 44 - 8 = 36, so 1000 bytes of samples give 1036.
  append_uint32(header, 36 + data_bytes);
  header += "WAVEfmt ";
  append_uint32(header, 16);
  append_uint16(header, 1);  // PCM
  append_uint16(header, static_cast<std::uint32_t>(channels));
  append_uint32(header, rate32);
  // Bytes per second: 44100 frames of 4 bytes in stereo make 176400.
  append_uint32(header, rate32 * block_align);
  append_uint16(header, block_align);
  append_uint16(header, 16);
  header += "data";
  append_uint32(header, data_bytes);
  return header;
}

bool can_decode_ogg() {
#ifdef TAZEL_HAVE_VORBIS
  return true;
#else
  return false;
#endif
}

std::string ogg_to_wav(std::string_view bytes, const std::string& file) {
#ifdef TAZEL_HAVE_VORBIS
  return decode(bytes, file);
#else
  (void)bytes;
  fail_ogg(file, "cannot be decoded: this build of Tazel has no Ogg Vorbis decoder");
#endif
}

void handle_audio(RunContext& ctx, const BuiltinArguments& arguments) {
  const Value* mod_folder = ctx.script->environment.find("MOD_FOLDER");
  const std::string folder = resolve_path(
      arguments.text("audio_path", (mod_folder ? mod_folder->text() : std::string()) + "/audio"));
  if (!is_directory(folder)) return;
  std::vector<std::string> names = read_directory(folder);
  // Fixes the order of the writes whatever order the directory is read in. When x.ogg and x.wav
  // both exist they share one target, and the .wav comes last.
  std::sort(names.begin(), names.end());
  const bool decode_ogg = !is_enhanced_edition(ctx.game);
  for (const std::string& name : names) {
    const std::string source = folder + "/" + name;
    const std::string upper = to_upper(name);
    // Requires at least one character before the 4-character extension cut off below, so a file
    // named just ".ogg" is passed over.
    if (!is_regular_file(source) || name.size() <= 4) continue;
    const std::string base = name.substr(0, name.size() - 4);
    if (upper.ends_with(".OGG"))
      put_sound(ctx, source, base, decode_ogg);
    else if (upper.ends_with(".WAV"))
      put_sound(ctx, source, base, false);
  }
}

}  // namespace tazel
