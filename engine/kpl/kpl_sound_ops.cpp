// Sounds: object sounds started, followed and changed through the sound
// devices' operation tables, and the script's sound built-ins.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/bytes.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/hierarchy.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"
#include "engine/kpl/kpl_sound.h"

namespace {

constexpr int32_t kSoundMidiOp = 3;
constexpr int32_t kSoundControlOp = 6;
constexpr int32_t kMaxMessage = 255;

// ---- sending -------------------------------------------------------------------------------------
// Sends the message to every active sound device; the int32 answer of the
// first, or -1.
int32_t SendMidi(const uint8_t* bytes, int32_t count) {
    uint8_t record[1 + kMaxMessage + 3] = {};  // room for the devices that read a 4-byte count
    count = std::clamp(count, 0, kMaxMessage);
    record[0] = static_cast<uint8_t>(count);
    std::memcpy(record + 1, bytes, size_t(count));
    int32_t result = -1;
    int16_t keep = gCurrentSoundDevice;
    for (int i = 0; i < gSoundDeviceCount && i < kDevicesPerClass; ++i) {
        gCurrentSoundDevice = gSoundDeviceList[i];
        auto* answer = static_cast<const int32_t*>(CallDeviceOp(DEVCLASS_SOUND, gCurrentSoundDevice, kSoundMidiOp, record));
        if (i == 0 && answer) result = *answer;
    }
    gCurrentSoundDevice = keep;
    return result;
}

// ---- following the distance ----------------------------------------------------------------------
struct Follow {
    uint8_t pan;       // 0..127
    uint8_t velocity;  // 0..127
};

// Pan and velocity of a sound at the object seen from the eye of the current
// view, for a negative level.
Follow FollowDistance(uint32_t object, int32_t level) {
    int32_t p[3];
    KplWorldCentre(object, p, nullptr);
    int64_t d[3];
    int64_t distance = 0;
    for (int i = 0; i < 3; ++i) {
        d[i] = int64_t(p[i]) - LoadI32(gCurrentView, size_t(VIEWREC_EYE + 4 * i));
        distance += d[i] < 0 ? -d[i] : d[i];
    }
    // The bearing of a vector beyond 32 bits keeps its direction when halved.
    while (std::max({std::llabs(d[0]), std::llabs(d[1]), std::llabs(d[2])}) > INT32_MAX)
        for (int64_t& v : d) v /= 2;
    ANGLE16 bearing = VectorToAngles(int32_t(d[0]), int32_t(d[1]), int32_t(d[2]), nullptr);
    auto angle = ANGLE16(-bearing - LoadU16(gCurrentView, VIEWREC_ROT_Y) - LoadU16(gCurrentView, VIEWREC_ROT_OFFSET_Y));
    Follow f;
    f.pan = static_cast<uint8_t>((angle >> 9) & 0x7F);
    int64_t v = distance == 0 ? 127 : -int64_t(level) * 128 / distance;
    f.velocity = static_cast<uint8_t>(std::min<int64_t>(127, v));
    return f;
}

// The MIDI program of entry `entry` of the object's sound list.
uint8_t ProgramOf(uint32_t object, int32_t entry) {
    const uint8_t* used = GetObjectAttr(object, ATTR_SOUNDS_USED);
    if (used && entry >= 0 && 4 + 2 * (int64_t(entry) + 1) <= LoadU16(used, ATTRHEAD_LENGTH))
        return static_cast<uint8_t>(LoadU16(used, size_t(4 + 2 * entry)) + 1);
    return static_cast<uint8_t>(entry);
}

// ---- the built-ins -------------------------------------------------------------------------------------
// sound(s, note, level, channel): a channel outside 0..15 gives -14 and -1.
int32_t PlayFromStack() {
    int32_t channel = KplPopInt(), level = KplPopInt(), note = KplPopInt(), entry = KplPopInt();
    if (channel < 0 || channel >= kMidiChannels) {
        gKplStatus = KPLERR_INVALID_OPCODE;
        return -1;
    }
    return PlayObjectSound(gCurrentObjectNumber, entry, note, level, channel);
}
void OpSoundDropped() { PlayFromStack(); }
void OpSound() { KplPushInt(PlayFromStack()); }

// midi(text): the text is a message record, its first character the count.
void OpMidi() {
    Ref32 text = PopKplPointer(KPLTYPE_POINTER);
    if (gKplStatus <= 0) return;
    const uint8_t* count = KplAccess(text, 1, 0);
    if (!count) return;
    const uint8_t* record = KplAccess(text, 1 + count[0], 0);
    if (!record) return;
    SendMidi(record + 1, record[0]);
}

// setpan(channel, degrees): the channel's pan controller.
void OpSetpan() {
    int32_t degrees = KplConvertValue(KplPopRaw(), KPLTYPE_FIXED);
    int32_t channel = KplPopInt();
    if (channel < 0 || channel >= kMidiChannels) return;
    auto pan = static_cast<uint8_t>((int64_t(degrees) * 128 / (360 * 65536)) & 0x7F);
    const uint8_t message[3] = {static_cast<uint8_t>(MIDI_CONTROLLER | channel), MIDI_PAN_CONTROLLER, pan};
    SendMidi(message, 3);
}

void OpModvol() {
    int32_t level = KplPopInt(), handle = KplPopInt();
    KplPushInt(ModulateObjectSound(gCurrentObjectNumber, handle, level));
}

// A change of a playing sound: the device's answer, or `none`.
template <int16_t request>
void OpControl() {
    int32_t value = KplPopInt(), handle = KplPopInt();
    if (request == SOUNDCTL_PAN) value = int32_t(((int64_t(value) * 128 + 180) / 360) & 0x7F);
    int32_t answer;
    KplPushInt(SoundControl(handle, request, value, &answer) ? answer : -1);
}

void OpSoundQuery() {
    int32_t handle = KplPopInt(), answer;
    KplPushInt(SoundControl(handle, SOUNDCTL_QUERY, 0, &answer) ? answer : 0);
}

}  // namespace

int32_t PlayObjectSound(uint32_t object, int32_t entry, int32_t note, int32_t level, int32_t channel) {
    if (channel < 0 || channel >= kMidiChannels) return -1;
    auto ch = static_cast<uint8_t>(channel);
    uint8_t program = ProgramOf(object, entry);
    if (level >= 0) {
        const uint8_t message[5] = {uint8_t(MIDI_PROGRAM | ch), program, uint8_t(MIDI_NOTE_ON | ch), uint8_t(note),
                                    uint8_t(level)};
        return SendMidi(message, 5);
    }
    Follow f = FollowDistance(object, level);
    const uint8_t message[8] = {uint8_t(MIDI_CONTROLLER | ch), MIDI_PAN_CONTROLLER, f.pan, uint8_t(MIDI_PROGRAM | ch),
                                program, uint8_t(MIDI_NOTE_ON | ch), uint8_t(note), f.velocity};
    return SendMidi(message, 8);
}

bool SoundControl(int32_t handle, int16_t request, int32_t value, int32_t* answer) {
    if (gSoundDeviceCount <= 0) return false;
    T_SOUNDCONTROL control{handle, request, value};
    auto* a = static_cast<const int32_t*>(CallDeviceOp(DEVCLASS_SOUND, gSoundDeviceList[0], kSoundControlOp, &control));
    if (!a) return false;
    *answer = *a;
    return true;
}

int32_t ModulateObjectSound(uint32_t object, int32_t handle, int32_t level) {
    int32_t answer;
    if (level < 0) {
        Follow f = FollowDistance(object, level);
        SoundControl(handle, SOUNDCTL_PAN, f.pan, &answer);
        level = f.velocity;
    }
    return SoundControl(handle, SOUNDCTL_LEVEL, level, &answer) ? answer : -1;
}

void InstallKplSoundBuiltins(KplHandler* t) {
    t[168] = OpSoundDropped;
    t[169] = OpMidi;
    t[334] = OpSetpan;
    t[368] = OpSound;
    t[369] = OpModvol;
    t[370] = OpControl<SOUNDCTL_PAN>;
    t[371] = OpControl<SOUNDCTL_PITCH>;
    t[372] = OpSoundQuery;
    t[754] = OpControl<SOUNDCTL_LOOP>;
}
