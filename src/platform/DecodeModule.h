#pragma once
#include "core/MediaHeaders.h"
#include "platform/PcmDecoder.h"

#include <memory>
#include <string>

// The decoders of the common music formats (MP3, FLAC, Ogg Vorbis, Opus), in a module of its
// own, loaded when a file of theirs is first opened: those files then play into the sound
// server like plain waves, without GStreamer. The number below tells a stale module.
struct DecodeModule {
    static constexpr int kVersion = 1;

    int version;
    // The file decoded as the codec; nullptr, with the reason in why, when it cannot be.
    std::unique_ptr<PcmDecoder> (*open)(const std::string& path, MediaHeaders::AudioCodec codec, std::string& why);
};

#define QUINLET_DECODE_ENTRY "QuinletDecodeModule"
extern "C" const DecodeModule* QuinletDecodeModule();
#define QUINLET_DECODE_FILE "quinlet-decoders.so"
