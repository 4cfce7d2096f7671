/*
 * Builds in-memory float clips and loads WAV files through SDL. LoadWav converts the file's
 * samples to float at the file's own rate, then hands them to the AudioClip constructor, and every
 * failure comes back as a null clip with a message.
 */
#include "platform/audio/AudioClip.h"

#include <SDL.h>

#include <cstring>

#include "platform/engine/Assert.h"

namespace vz::audio {

AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      samples_(std::move(samples)) {
    VZ_ASSERT(sampleRate_ > 0 && (channels_ == 1 || channels_ == 2));
    // Drops a trailing partial frame, so frames() times channels is the exact sample count: 7
    // stereo samples become 6.
    samples_.resize(samples_.size() - samples_.size() % static_cast<size_t>(channels_));
}

ClipLoad LoadWav(const std::filesystem::path& file, std::string name) {
    if (name.empty()) name = file.stem().string();
    const std::string where = "cannot load sound \"" + file.string() + "\": ";
    SDL_AudioSpec format{};
    Uint8* data = nullptr;
    Uint32 bytes = 0;
    if (!SDL_LoadWAV(file.string().c_str(), &format, &data, &bytes))
        return {nullptr, where + SDL_GetError()};

    const int channels = format.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_F32SYS,
                          static_cast<Uint8>(channels), format.freq) < 0) {
        SDL_FreeWAV(data);
        return {nullptr, where + SDL_GetError()};
    }
    // SDL converts in place, so the buffer needs len_mult times the source size to hold every
    // intermediate stage.
    std::vector<Uint8> buffer(static_cast<size_t>(bytes) * static_cast<size_t>(cvt.len_mult));
    std::memcpy(buffer.data(), data, bytes);
    SDL_FreeWAV(data);
    cvt.buf = buffer.data();
    cvt.len = static_cast<int>(bytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) return {nullptr, where + SDL_GetError()};
    // The converted data can be shorter than the buffer; len_cvt gives its real length. Without a
    // conversion the source bytes are already the result.
    const size_t outBytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : bytes;

    std::vector<float> samples(outBytes / sizeof(float));
    std::memcpy(samples.data(), buffer.data(), samples.size() * sizeof(float));
    if (samples.empty()) return {nullptr, where + "no samples"};
    return {std::make_shared<AudioClip>(std::move(name), format.freq, channels, std::move(samples)),
            {}};
}

}  // namespace vz::audio
