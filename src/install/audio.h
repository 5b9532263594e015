// HANDLE_AUDIO: a mod's sounds put into override as .wav files. An Ogg Vorbis file goes in
// as it is on the Enhanced Editions, which read Ogg data, and decoded to a PCM WAV file
// (through libvorbisfile) on the older games.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "install/builtin_functions.h"
#include "install/run_context.h"

namespace tazel {

// The 44-byte header of a PCM WAV file of 16-bit little-endian samples.
std::string wav_header(int channels, std::int64_t rate, std::uint32_t data_bytes);

// Whether this build decodes Ogg Vorbis: the Windows build has no decoder.
bool can_decode_ogg();

// The Ogg Vorbis file `bytes` (read from `file`) as a PCM WAV file of 16-bit samples.
// Damaged, truncated or foreign data fails naming the file.
std::string ogg_to_wav(std::string_view bytes, const std::string& file);

// LAF HANDLE_AUDIO: STR_VAR audio_path (default MOD_FOLDER/audio). Every x.ogg there becomes
// override/x.wav and every x.wav is copied as it is, through the component's transaction;
// a missing folder does nothing. oggdec_path and sox_path name the programs mods bundle to
// decode with; they are accepted and never run.
void handle_audio(RunContext& context, const BuiltinArguments& arguments);

}  // namespace tazel
