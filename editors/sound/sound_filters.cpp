// The spectral filters: a radix-2 transform, three gain curves and the
// overlap-add engine that filters the work record frame by frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "editors/sound/sound_commands.h"
#include "editors/sound/sound_edit.h"
#include "editors/sound/sound_mode_state.h"
#include "editors/sound/sound_view.h"
#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/undo.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/media_editor_services.h"
#include "engine/shell_services.h"
#include "engine/storage/sound_chunk.h"

namespace {

// Stage s of ComputeFft reads entry s of the tables, so kFftMaxOrder must not exceed this count.
constexpr int32_t kAngles = 14;
// The sign is negative for the forward transform; inverseSine flips it for the way back.
constexpr float kPi = -3.1415927f;  // the first angle; each next one is half the last
constexpr int32_t kMaxPoints = 1 << kFftMaxOrder;
// 2^8 points, which must stay equal to kFilterFrame.
constexpr int32_t kFrameOrder = 8;
constexpr int32_t kRamp = 64;         // the frames overlap by this many samples
constexpr int32_t kFrameStep = kFilterFrame - kRamp;  // 192
// Samples a frame takes at full weight: 64 ramped up + 128 + 64 ramped down = 256.
constexpr int32_t kFrameMiddle = 128;
constexpr int32_t kHalfCurve = kFilterFrame / 2;

struct T_FFTTABLES {
    float cosine[kAngles], sine[kAngles], inverseSine[kAngles];
    int16_t reverse[kMaxPoints];
    // The order `reverse` was built for. 0 means none yet; ComputeFft refuses order 0, so its
    // first valid call fills the table.
    int32_t reverseOrder = 0;
};
T_FFTTABLES gFft;

void BuildTables(int32_t order) {
    float angle = kPi;
    for (int32_t k = 0; k < kAngles; ++k, angle /= 2) {
        gFft.cosine[k] = float(std::cos(double(angle)));
        gFft.sine[k] = float(std::sin(double(angle)));
        gFft.inverseSine[k] = -gFft.sine[k];
    }
    if (order == gFft.reverseOrder) return;
    const int32_t n = 1 << order;
    // Each index maps to itself with its `order` bits reversed: for order 3, 1 (001) gives 4 (100)
    // and 3 (011) gives 6 (110).
    for (int32_t i = 0; i < n; ++i) {
        int32_t r = 0;
        for (int32_t b = 0; b < order; ++b)
            if (i & (1 << b)) r |= 1 << (order - 1 - b);
        gFft.reverse[i] = int16_t(r);
    }
    gFft.reverseOrder = order;
}

// The value at the sample's width, truncated toward zero and wrapped.
int64_t Truncated(double v) {
    constexpr double kLimit = 2147483647.0;
    // NaN must go first: clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    return int64_t(std::clamp(v, -kLimit, kLimit));
}

int32_t Width() { return WorkSampleBytes(); }

float SampleValue(int32_t i) {
    const uint8_t* p = WorkSamples();
    return Width() == 2 ? float(LoadI16(p, 2 * i)) : float(int8_t(p[i]));
}

// Only the low bits are kept, with no saturation: at 16 bits 40000 is stored as -25536.
void PutSample(int32_t i, double v) {
    uint8_t* p = WorkSamples();
    const uint64_t bits = uint64_t(Truncated(v));
    if (Width() == 2) StoreI16(p, 2 * i, int16_t(uint16_t(bits)));
    else p[i] = uint8_t(bits);
}

// Bins k and 256 - k of a real signal are conjugates. Equal gains on both keep the filtered signal
// real, so the caller can ignore the imaginary part after the inverse. Bins 0 and 128 have no
// partner.
void Mirror(float h[kFilterCurveSize]) {
    for (int32_t k = 1; k < kHalfCurve; ++k) h[kFilterFrame - k] = h[k];
}

// Runs the filter dialogue on its settings block; true on OK.
bool AskSettings(const char* dialogue, uint8_t* settings) {
    DialogueDataScope scope(settings, 0, kFilterSettingsSize);
    return uint32_t(RunDialogue(dialogue)) == RESULT_OK;
}

}  // namespace

uint8_t gLowPassSettings[kFilterSettingsSize] = {0xB0, 0x04, 0, 0, 1, 0, 0, 0};   // 1200 Hz, order 1
uint8_t gHighPassSettings[kFilterSettingsSize] = {0xC4, 0x09, 0, 0, 1, 0, 0, 0};  // 2500 Hz, order 1
uint8_t gBandPassSettings[kFilterSettingsSize] = {0xB0, 0x04, 0xC4, 0x09, 1, 0, 0, 0};

// Transforms re and im in place. The sign of the low 16 bits of `flags` picks the direction: 1 is
// forward, -1 inverse. Returns -1 with the arrays untouched for a bad order or null array.
int16_t ComputeFft(float* re, float* im, int32_t order, int32_t flags) {
    if (order < 1 || order > kFftMaxOrder || !re || !im) return -1;
    const bool inverse = int16_t(uint16_t(flags)) < 0;
    BuildTables(order);
    const int32_t n = 1 << order;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t r = gFft.reverse[i];
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < r) {
            std::swap(re[i], re[r]);
            std::swap(im[i], im[r]);
        }
    }
    // Each pass joins transforms of `half` points into ones twice as long; ur and ui hold the
    // twiddle factor, turned by the pass's angle after each j.
    for (int32_t half = 1, s = 0; half < n; half *= 2, ++s) {
        const long double wr = gFft.cosine[s], wi = inverse ? gFft.inverseSine[s] : gFft.sine[s];
        long double ur = 1, ui = 0;
        for (int32_t j = 0; j < half; ++j) {
            for (int32_t p = j; p < n; p += 2 * half) {
                const int32_t q = p + half;
                const long double tr = ur * re[q] - ui * im[q];
                const long double ti = ur * im[q] + ui * re[q];
                const float pr = re[p], pi = im[p];
                re[q] = float(pr - tr);
                im[q] = float(pi - ti);
                re[p] = float(pr + tr);
                im[p] = float(pi + ti);
            }
            // ui still needs the old ur, so the new one waits in nr.
            const long double nr = ur * wr - ui * wi;
            ui = ur * wi + ui * wr;
            ur = nr;
        }
    }
    if (inverse) {
        // Makes a forward and an inverse transform together return the original values.
        const float scale = 1.0f / float(n);
        for (int32_t i = 0; i < n; ++i) {
            re[i] *= scale;
            im[i] *= scale;
        }
    }
    return 0;
}

// Gain (c / (c + k))^order: 1 at bin 0, and at the cutoff bin 1/2 for order 1 or 1/4 for order 2.
void LowPassCurve(int32_t cutoff, int32_t order, float h[kFilterCurveSize]) {
    const long double c = cutoff * kHzToBin;
    for (int32_t k = 0; k <= kHalfCurve; ++k) h[k] = float(std::pow(c / (c + k), (long double)order));
    Mirror(h);
    // A zero cutoff makes bin 0 the quotient 0/0, so its gain is set by hand.
    if (c == 0) h[0] = h[kFilterFrame] = 1;
}

// Gain (k / (k + c))^order: 0 at bin 0, 1/2 at the cutoff for order 1, rising towards 1 above it.
void HighPassCurve(int32_t cutoff, int32_t order, float h[kFilterCurveSize]) {
    const long double c = cutoff * kHzToBin;
    for (int32_t k = 0; k <= kHalfCurve; ++k) h[k] = float(std::pow(k / (k + c), (long double)order));
    Mirror(h);
    if (c == 0) h[0] = h[kFilterFrame] = 1;
}

// The product of a high-pass at `lower` and a low-pass at `upper`. With a = 4, b = 16 and order 1,
// bin 8 gets 128 / (12 * 24) = 0.44, the peak.
void BandPassCurve(int32_t lower, int32_t upper, int32_t order, float h[kFilterCurveSize]) {
    const long double a = lower * kHzToBin, b = upper * kHzToBin;
    for (int32_t k = 0; k <= kHalfCurve; ++k)
        h[k] = float(std::pow(b * k / ((k + a) * (b + k)), (long double)order));
    Mirror(h);
    if (a == 0 || b == 0) h[0] = h[kFilterFrame] = 1;
}

void ApplySpectralFilter(const float h[kFilterCurveSize]) {
    if (!gSoundEditRecord || gSoundTotalSamples <= 0) return;
    int32_t s = 0, end = gSoundTotalSamples;
    // A valid block has an inclusive end, hence the + 1 below; otherwise the whole sound is
    // filtered.
    if (gSoundBlockStart >= 0 && gSoundBlockStart <= gSoundBlockEnd && gSoundBlockEnd < gSoundTotalSamples) {
        s = gSoundBlockStart;
        end = gSoundBlockEnd + 1;
    }
    const int32_t bytes = (end - s) * Width();
    if (!CheckUndoRoom(bytes)) return;
    BeginUndoStep();
    // The old samples must be saved before the loop, which overwrites them in place.
    SaveUndoBytes(UNDO_GROUP_SOUND, UNDO_KIND_SOUND_EDIT, bytes, bytes, WorkSamples() + int64_t(s) * Width());
    float carried[kRamp] = {};
    float x[kFilterFrame], y[kFilterFrame];
    // A frame writes its last 64 samples ramped down; the next frame adds
    // their other part. So frames go on while the last one's ramp-down part
    // still lay in the range: a last frame whose ramp-down part held samples
    // is followed by one that completes them.
    for (int32_t pos = s; pos - kRamp < end; pos += kFrameStep) {
        // Fades in the samples the previous frame faded out. The weights i/64 and (64 - i)/64 add
        // up to 1, so a flat curve gives the signal back, apart from rounding.
        for (int32_t i = 0; i < kRamp; ++i) x[i] = carried[i] * float(i) / float(kRamp);
        for (int32_t i = 0; i < kFrameMiddle; ++i) x[kRamp + i] = pos + i < end ? SampleValue(pos + i) : 0.0f;
        for (int32_t j = 0; j < kRamp; ++j) {
            const int32_t at = pos + kFrameMiddle + j;
            const float v = at < end ? SampleValue(at) : 0.0f;
            x[kRamp + kFrameMiddle + j] = v * float(kRamp - j) / float(kRamp);
            // Kept unramped, because this frame's output overwrites these samples before the next
            // frame needs them.
            carried[j] = v;
        }
        // The previous inverse transform left values here; the input is real, so y starts at zero.
        std::fill(y, y + kFilterFrame, 0.0f);
        ComputeFft(x, y, kFrameOrder, 1);
        for (int32_t i = 0; i < kFilterFrame; ++i) {
            x[i] *= h[i];
            y[i] *= h[i];
        }
        ComputeFft(x, y, kFrameOrder, -1);
        // The first frame has no predecessor, and writing its ramp-up part would touch samples
        // before the range.
        if (pos >= s + kRamp)
            for (int32_t i = 0; i < kRamp && pos - kRamp + i < end; ++i) {
                const int32_t at = pos - kRamp + i;
                // Added, not stored: the record already holds the previous frame's faded-out part
                // of these samples.
                PutSample(at, double(SampleValue(at)) + double(x[i]));
            }
        for (int32_t i = kRamp; i < kFilterFrame; ++i) {
            const int32_t at = pos + i - kRamp;
            if (at < end) PutSample(at, double(x[i]));
        }
    }
    RecordUndoStepHeader(0);
    // Tells the import and export commands to call StoreEditedSound before they go on.
    gSoundEditModified = 1;
}

void LowPassCommand() {
    if (!gSoundEditRecord || !AskSettings("EDIT_LOPASS", gLowPassSettings)) return;
    float h[kFilterCurveSize];
    LowPassCurve(LoadI16(gLowPassSettings, FILTER_CUTOFF), LoadI16(gLowPassSettings, FILTER_ORDER), h);
    ApplySpectralFilter(h);
    DrawWaveform(1);
}

void HighPassCommand() {
    if (!gSoundEditRecord || !AskSettings("EDIT_HIPASS", gHighPassSettings)) return;
    float h[kFilterCurveSize];
    HighPassCurve(LoadI16(gHighPassSettings, FILTER_CUTOFF), LoadI16(gHighPassSettings, FILTER_ORDER), h);
    ApplySpectralFilter(h);
    DrawWaveform(1);
}

void BandPassCommand() {
    if (!gSoundEditRecord || !AskSettings("EDIT_BANDPASS", gBandPassSettings)) return;
    float h[kFilterCurveSize];
    BandPassCurve(LoadI16(gBandPassSettings, BANDPASS_LOWER), LoadI16(gBandPassSettings, BANDPASS_UPPER),
                  LoadI16(gBandPassSettings, BANDPASS_ORDER), h);
    ApplySpectralFilter(h);
    DrawWaveform(1);
}
