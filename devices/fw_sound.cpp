// "FWSOUND.DEV": the sound device. It plays the sampled sounds of the world's
// sound block on an SDL audio device, started and stopped by MIDI-style
// messages (program change picks the sound, note on starts it at the note's
// pitch, note off stops it; controller 7 sets the channel's volume, 10 and
// 55 its pan); a query of a voice answers the samples it has still to play.
// Recording fills a caller's samples in place from the capture device, when
// the machine has one. Without an audio device it stays open as a silent device: voices run
// their course by the clock and answer queries the same way, so everything
// above it behaves alike with or without sound hardware; it says so once
// on the standard error stream.
//
// The audio library and the audio device are not touched at start: the
// library is loaded and the output device opened when the first note plays,
// a recording starts or the device is asked whether it is silent.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "devices/builtin_devices.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/device_library.h"

namespace {

constexpr int kOutputRate = 22050;
constexpr int kMaxVoices = 16;
constexpr uint32_t kMostCatchUpMs = 10000;  // a silent device's voices run on at most this long at once
constexpr int kSoundRecordHead = 12;

struct SoundRef {
    const uint8_t* samples;
    int32_t count;
    int16_t format;
    uint8_t rateCode;
};

struct Voice {
    int32_t handle;
    const uint8_t* samples;
    int32_t count;
    int16_t format;
    uint8_t rateCode;
    uint8_t channel;
    uint8_t note;
    uint8_t level;   // 0..127
    uint8_t pan;     // 0 left .. 64 centre .. 127 right
    bool loop;
    double position;
    double step;     // source samples per output frame
};

SDL_AudioDeviceID gAudio;   // 0: silent (or not yet opened)
bool gSdlAudioUp;
bool gOpen;
bool gAudioPending;  // open, but the output device not yet opened
std::vector<SoundRef> gSounds;
std::vector<Voice> gVoices;
uint8_t gProgram[16];
uint8_t gChannelVolume[16];
uint8_t gChannelPan[16];
int32_t gNextHandle = 1;
int32_t gHandleAnswer;
int32_t gControlAnswer;
uint32_t gLastPoll;
int16_t gStatus[2];
int16_t gLibraryStatus;

// The recording under way: the caller's samples filled from the capture
// device at the base rate, one channel.
constexpr int kCaptureRate = 11025;
constexpr int kCaptureBufferFrames = 512;
struct Capture {
    SDL_AudioDeviceID device;
    int32_t handle;
    uint8_t* data;
    int32_t bytes;   // to fill
    int32_t filled;
};
Capture gCapture;
void StopCapture();
uint8_t gInfo[40] = {0, 0, 1, 0, 'S', 'o', 'u', 'n', 'd', 0};

// Samples per second of a sound recorded at note `code` played at `note`.
int32_t SemitoneRate(int32_t d) {
    static const int32_t kRates[12] = {11025, 11681, 12375, 13111, 13891, 14717,
                                       15592, 16519, 17501, 18542, 19644, 20812};
    d = std::clamp(d, -144, 60);
    if (d >= 0) return kRates[d % 12] << (d / 12);
    return kRates[(d + 144) % 12] >> ((11 - d) / 12);
}

double StepFor(uint8_t note, uint8_t code) { return double(SemitoneRate(int(note) - int(code))) / kOutputRate; }

// The audio library's functions this device calls, found when the library
// is first needed (loading it and the sound libraries it links takes as
// long as a good part of the program's start).
constexpr const char* kAudioLibraryName = "libSDL2-2.0.so.0";
struct AudioLibrary {
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_CreateThread) CreateThread;
    decltype(&SDL_WaitThread) WaitThread;
};
AudioLibrary gSdl;

// Loads the library once (it stays loaded); false, with the reason in
// `why`, when it or one of its functions is missing.
bool LoadAudioLibrary(const char** why) {
    static int loaded = -1;  // -1 not tried, 0 failed, 1 loaded
    static const char* failure = "";
    if (loaded < 0) {
        loaded = 0;
        void* lib = ::dlopen(kAudioLibraryName, RTLD_NOW | RTLD_LOCAL);
        bool all = lib != nullptr;
        auto find = [&](auto& fn, const char* name) {
            fn = lib ? reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name)) : nullptr;
            all = all && fn;
        };
        find(gSdl.SetHint, "SDL_SetHint");
        find(gSdl.InitSubSystem, "SDL_InitSubSystem");
        find(gSdl.GetError, "SDL_GetError");
        find(gSdl.OpenAudioDevice, "SDL_OpenAudioDevice");
        find(gSdl.PauseAudioDevice, "SDL_PauseAudioDevice");
        find(gSdl.LockAudioDevice, "SDL_LockAudioDevice");
        find(gSdl.UnlockAudioDevice, "SDL_UnlockAudioDevice");
        find(gSdl.CloseAudioDevice, "SDL_CloseAudioDevice");
        find(gSdl.CreateThread, "SDL_CreateThread");
        find(gSdl.WaitThread, "SDL_WaitThread");
        if (all) loaded = 1;
        else failure = lib ? "the audio library lacks a function" : "the audio library cannot be loaded";
    }
    *why = failure;
    return loaded == 1;
}

struct AudioLock {
    AudioLock() {
        if (gAudio) gSdl.LockAudioDevice(gAudio);
    }
    ~AudioLock() {
        if (gAudio) gSdl.UnlockAudioDevice(gAudio);
    }
};

int32_t SampleAt(const Voice& v, int32_t i) {
    if (v.format == 1) return LoadI16(v.samples, size_t(i) * 2);
    return int32_t(int8_t(v.samples[i])) * 256;
}

// Mixes `frames` stereo frames into `out` (or only advances the voices when
// out is null); finished voices leave the list. The caller holds the lock.
void MixLocked(int16_t* out, int32_t frames) {
    std::vector<int32_t> acc;
    if (out) acc.assign(size_t(frames) * 2, 0);
    for (Voice& v : gVoices) {
        for (int32_t f = 0; f < frames && v.count > 0; ++f) {
            if (v.position >= v.count) {
                if (!v.loop) break;
                v.position -= v.count * int32_t(v.position / v.count);
            }
            if (out) {
                int32_t s = SampleAt(v, int32_t(v.position)) * v.level / 127 * gChannelVolume[v.channel] / 127;
                acc[size_t(f) * 2] += s * (127 - v.pan) / 127;
                acc[size_t(f) * 2 + 1] += s * v.pan / 127;
            }
            v.position += v.step;
        }
        if (!out && v.loop && v.count > 0 && v.position >= v.count)
            v.position -= v.count * int32_t(v.position / v.count);
    }
    gVoices.erase(std::remove_if(gVoices.begin(), gVoices.end(),
                                 [](const Voice& v) { return v.count <= 0 || (!v.loop && v.position >= v.count); }),
                  gVoices.end());
    if (out)
        for (size_t i = 0; i < acc.size(); ++i) out[i] = int16_t(std::clamp(acc[i], -32768, 32767));
}

void AudioCallback(void*, Uint8* stream, int len) {
    MixLocked(reinterpret_cast<int16_t*>(stream), len / 4);
}

// The ALSA library, which SDL's ALSA output loads, writes every step of a
// failed device search to the standard error stream (eight lines on a
// machine without a sound card). Its error handler is replaced by a silent
// one before SDL starts: the library stays loaded, so SDL gets the same
// instance. Nothing happens where the library is not installed.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaErrors() {
    static bool done = false;
    if (done) return;
    done = true;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(IgnoreAlsaError);
}

// Said once per run: there is no sound output, and why.
void ReportSilence(const char* why) {
    static bool reported = false;
    if (reported) return;
    reported = true;
    std::fprintf(stderr, "Sound: no audio output (%s); sounds play silently.\n", why && *why ? why : "no device");
}

// Closing an SDL output device joins its audio thread, which first lets the
// sound drain (it sleeps for two buffers, about 90 ms, after the buffer it
// was waiting on): the program would stand still that long wherever it
// closes the device, at exit too. So the device is paused, after which no
// callback runs, and closed on a thread of its own that nothing waits for
// (the process may end first); a later open waits for that close.
SDL_Thread* gClosing;

int CloseDevice(void* device) {
    gSdl.CloseAudioDevice(static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(device)));
    return 0;
}

void WaitForClose() {
    if (gClosing) gSdl.WaitThread(gClosing, nullptr);
    gClosing = nullptr;
}

void OpenAudio() {
    gAudio = 0;
    const char* why = "";
    if (!LoadAudioLibrary(&why)) return ReportSilence(why);
    WaitForClose();
    // SDL's own handlers would turn SIGINT and SIGTERM into events nobody
    // reads: the program could no longer be stopped that way.
    gSdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SilenceAlsaErrors();
    if (!gSdlAudioUp) {
        if (gSdl.InitSubSystem(SDL_INIT_AUDIO) != 0) return ReportSilence(gSdl.GetError());
        gSdlAudioUp = true;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = AudioCallback;
    gAudio = gSdl.OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (gAudio) gSdl.PauseAudioDevice(gAudio, 0);
    else ReportSilence(gSdl.GetError());
}

// Opens the output device of an open sound device that has not opened it
// yet. Called before any voice starts, outside the audio lock.
void OpenPendingAudio() {
    if (!gAudioPending) return;
    gAudioPending = false;
    OpenAudio();
}

// Closes the output device only, without waiting for it (see gClosing). The
// audio subsystem stays up until the process ends: quitting it joins the
// library's device-watching thread, which sleeps 100 ms at a time, and so
// would hold the program's exit for up to that long after its last frame; a
// later open reuses it.
void CloseAudio() {
    if (gAudio) {
        gSdl.PauseAudioDevice(gAudio, 1);
        WaitForClose();
        gClosing = gSdl.CreateThread(CloseDevice, "fw-audio-close", reinterpret_cast<void*>(uintptr_t(gAudio)));
        if (!gClosing) gSdl.CloseAudioDevice(gAudio);
    }
    gAudio = 0;
    gAudioPending = false;
}

void* Open(void* arg) {
    if (!arg) return gInfo;
    if (!gOpen) {
        gAudio = 0;
        gAudioPending = true;
        gOpen = true;
    }
    {
        AudioLock lock;
        gVoices.clear();
        gSounds.clear();
    }
    std::fill(std::begin(gProgram), std::end(gProgram), 0);
    std::fill(std::begin(gChannelVolume), std::end(gChannelVolume), 127);
    std::fill(std::begin(gChannelPan), std::end(gChannelPan), 64);
    gLastPoll = TimingNowMs();
    return gStatus;
}

// Indexes the records of a sound block: from byte 256, {int16 format, int32
// length, rate code, byte, int32 device word, samples}, ended by format -1.
// A record that runs past the block ends the list.
// Voices whose samples lie inside the new block (the same bytes handed over
// again, as the sound editor does around playing a part of its sound) play
// on; the others stop.
void* LoadSounds(void* arg) {
    AudioLock lock;
    gSounds.clear();
    auto* block = static_cast<const uint8_t*>(arg);
    size_t size = block ? ArenaBytesFrom(block) : 0;  // a one-sound view may start inside a block
    gVoices.erase(std::remove_if(gVoices.begin(), gVoices.end(),
                                 [&](const Voice& v) {
                                     const size_t bytes = size_t(v.count) * (v.format == 1 ? 2 : 1);
                                     return !block || v.samples < block || v.samples + bytes > block + size;
                                 }),
                  gVoices.end());
    for (size_t at = 256; at + kSoundRecordHead <= size;) {
        int16_t format = LoadI16(block, at);
        if (format < 0) break;
        int32_t length = LoadI32(block, at + 2);
        if (length < kSoundRecordHead || size_t(length) > size - at) break;
        int32_t bytes = length - kSoundRecordHead;
        SoundRef s{block + at + kSoundRecordHead, format == 1 ? bytes / 2 : bytes, int16_t(format == 1 ? 1 : 0),
                   block[at + 6]};
        gSounds.push_back(s);
        at += size_t(length);
    }
    return gStatus;
}

void* Close(void*) {
    StopCapture();
    {
        AudioLock lock;
        gVoices.clear();
        gSounds.clear();
    }
    CloseAudio();
    gOpen = false;
    return nullptr;
}

int32_t StartVoice(const uint8_t* samples, int32_t count, int16_t format, uint8_t code, uint8_t channel,
                   uint8_t note, uint8_t level) {
    if (!samples || count <= 0) return -1;
    // A silent device first lets its voices run up to now: the new voice
    // starts now, not at the last poll.
    if (!gAudio && gOpen) {
        const uint32_t now = TimingNowMs();
        MixLocked(nullptr, int32_t(std::min<uint32_t>(now - gLastPoll, kMostCatchUpMs) * kOutputRate / 1000));
        gLastPoll = now;
    }
    if (gVoices.size() >= kMaxVoices) gVoices.erase(gVoices.begin());  // the oldest voice gives way
    Voice v{};
    v.handle = gNextHandle++;
    if (gNextHandle <= 0) gNextHandle = 1;
    v.samples = samples;
    v.count = count;
    v.format = format;
    v.rateCode = code;
    v.channel = channel;
    v.note = note;
    v.level = level;
    v.pan = gChannelPan[channel];
    v.step = StepFor(note, code);
    gVoices.push_back(v);
    return v.handle;
}

// Whether `count` message bytes hold a note on (with a velocity), stepping
// through them as Midi does.
bool HoldsNoteOn(const uint8_t* m, int count) {
    for (int i = 0; i < count;) {
        const uint8_t kind = m[i] & 0xF0;
        if (kind == 0xC0) {
            i += 2;
        } else if (kind == 0x90 || kind == 0x80 || kind == 0xB0) {
            if (kind == 0x90 && i + 2 < count && (m[i + 2] & 0x7F) > 0) return true;
            i += 3;
        } else {
            i += 1;
        }
    }
    return false;
}

void* Midi(void* arg) {
    auto* r = static_cast<const uint8_t*>(arg);
    gHandleAnswer = -1;
    if (!r) return &gHandleAnswer;
    int count = r[0];
    const uint8_t* m = r + 1;
    if (r[1] == 0 && r[2] == 0 && r[3] == 0) {
        count = int(LoadI32(r, 0));
        m = r + 4;
    }
    count = std::clamp(count, 0, 8);
    // The first note opens the output device, before the lock is taken.
    if (gAudioPending && HoldsNoteOn(m, count)) OpenPendingAudio();
    AudioLock lock;
    for (int i = 0; i < count;) {
        uint8_t status = m[i];
        uint8_t ch = status & 0x0F;
        switch (status & 0xF0) {
            case 0xC0:  // program change
                if (i + 1 < count) gProgram[ch] = m[i + 1];
                i += 2;
                break;
            case 0x90:  // note on (velocity 0 = off)
            case 0x80:
                if (i + 2 < count) {
                    uint8_t note = m[i + 1] & 0x7F, vel = m[i + 2] & 0x7F;
                    if ((status & 0xF0) == 0x90 && vel > 0) {
                        int slot = int(gProgram[ch]) - 1;
                        if (slot >= 0 && slot < int(gSounds.size())) {
                            const SoundRef& s = gSounds[size_t(slot)];
                            gHandleAnswer = StartVoice(s.samples, s.count, s.format, s.rateCode, ch, note, vel);
                        }
                    } else {
                        gVoices.erase(std::remove_if(gVoices.begin(), gVoices.end(),
                                                     [&](const Voice& v) { return v.channel == ch && v.note == note; }),
                                      gVoices.end());
                    }
                }
                i += 3;
                break;
            case 0xB0:  // controllers: 7 volume, 10 and 55 (the engine's) pan
                if (i + 2 < count) {
                    if (m[i + 1] == 7) gChannelVolume[ch] = m[i + 2] & 0x7F;
                    if (m[i + 1] == 10 || m[i + 1] == 55) {
                        gChannelPan[ch] = m[i + 2] & 0x7F;
                        for (Voice& v : gVoices)
                            if (v.channel == ch) v.pan = gChannelPan[ch];
                    }
                }
                i += 3;
                break;
            default:
                i += 1;  // not a message this device plays: skip the byte
                break;
        }
    }
    return &gHandleAnswer;
}

void* StopAll(void*) {
    StopCapture();
    AudioLock lock;
    gVoices.clear();
    return nullptr;
}

void CaptureCallback(void*, Uint8* stream, int len) {
    const int32_t n = std::min<int32_t>(len, gCapture.bytes - gCapture.filled);
    if (n <= 0) return;
    std::memcpy(gCapture.data + gCapture.filled, stream, size_t(n));
    gCapture.filled += n;
}

void StopCapture() {
    if (!gCapture.device) return;
    gSdl.CloseAudioDevice(gCapture.device);
    gCapture = Capture{};
}

// Records {int16 format, int32 samples, samples} in place: the handle, or -1
// when there is no capture device.
void* Record(void* arg) {
    auto* r = static_cast<const T_SOUNDSAMPLES*>(arg);
    gHandleAnswer = -1;
    StopCapture();
    OpenPendingAudio();
    if (!r || !r->data || r->samples <= 0 || !gSdlAudioUp) return &gHandleAnswer;
    SDL_AudioSpec want{}, have{};
    want.freq = kCaptureRate;
    want.format = r->format == 1 ? AUDIO_S16LSB : AUDIO_S8;
    want.channels = 1;
    want.samples = kCaptureBufferFrames;
    want.callback = CaptureCallback;
    const SDL_AudioDeviceID device = gSdl.OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (!device) return &gHandleAnswer;
    gCapture = {device, gNextHandle++, const_cast<uint8_t*>(r->data), r->samples * (r->format == 1 ? 2 : 1), 0};
    if (gNextHandle <= 0) gNextHandle = 1;
    gSdl.PauseAudioDevice(device, 0);
    gHandleAnswer = gCapture.handle;
    return &gHandleAnswer;
}

void* Control(void* arg) {
    auto* r = static_cast<const T_SOUNDCONTROL*>(arg);
    if (!r) return nullptr;
    AudioLock lock;
    Voice* v = nullptr;
    for (Voice& x : gVoices)
        if (x.handle == r->handle) v = &x;
    if (r->request == SOUNDCTL_QUERY) {
        // The samples still to play (at least 1 while the voice sounds), or
        // still to record.
        if (gCapture.device && r->handle == gCapture.handle) {
            gSdl.LockAudioDevice(gCapture.device);
            const int32_t left = gCapture.bytes - gCapture.filled;
            gSdl.UnlockAudioDevice(gCapture.device);
            gControlAnswer = std::max(left, 0);
        } else {
            gControlAnswer = v ? std::max(int32_t(v->count - int32_t(v->position)), 1) : 0;
        }
        return &gControlAnswer;
    }
    if (!v) return nullptr;
    switch (r->request) {
        case SOUNDCTL_PITCH:
            v->note = uint8_t(std::clamp(r->value, 0, 127));
            v->step = StepFor(v->note, v->rateCode);
            break;
        case SOUNDCTL_PAN:
            v->pan = uint8_t(std::clamp(r->value, 0, 127));
            break;
        case SOUNDCTL_LEVEL:
            v->level = uint8_t(std::clamp(r->value, 0, 127));
            break;
        case SOUNDCTL_LOOP:
            v->loop = r->value != 0;
            break;
        default:
            return nullptr;
    }
    gControlAnswer = 1;
    return &gControlAnswer;
}

// Per-pass poll: a silent device lets its voices run by the clock.
void* Poll(void*) {
    uint32_t now = TimingNowMs();
    uint32_t elapsed = now - gLastPoll;
    gLastPoll = now;
    if (gAudio || !gOpen) return nullptr;
    int32_t frames = int32_t(std::min<uint32_t>(elapsed, kMostCatchUpMs) * kOutputRate / 1000);
    MixLocked(nullptr, frames);
    return nullptr;
}

T_DEVICEOPS gOps = [] {
    T_DEVICEOPS ops = EmptyDeviceOps();
    ops.op[0] = Open;
    ops.op[1] = LoadSounds;
    ops.op[2] = Close;
    ops.op[3] = Midi;
    ops.op[4] = StopAll;
    ops.op[5] = Record;
    ops.op[6] = Control;
    ops.op[7] = Poll;
    return ops;
}();

}  // namespace

bool SoundDeviceIsSilent() {
    OpenPendingAudio();
    return gAudio == 0;
}

int32_t SoundDeviceVoiceCount() {
    AudioLock lock;
    return int32_t(gVoices.size());
}

void SoundDeviceMix(int16_t* out, int32_t frames) {
    if (!out || frames <= 0) return;
    AudioLock lock;
    MixLocked(out, frames);
}

void* SoundLibraryEntry(void*, void* apiVectors, int32_t request) {
    if (request != 0 && gOpen) Close(nullptr);
    return AnswerLibraryRequest(&gLibraryStatus, apiVectors, request, &gOps, DEVCLASS_SOUND);
}

bool SoundDeviceVoice(int32_t handle, T_SOUNDVOICE* out) {
    AudioLock lock;
    for (const Voice& v : gVoices) {
        if (v.handle != handle) continue;
        *out = {v.handle, v.channel, v.note, v.level, v.pan, v.loop};
        return true;
    }
    return false;
}
