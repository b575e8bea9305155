/*
 * Edits the smoothing angle in degrees while the environment record holds its cosine. OnInit turns
 * the cosine into an angle for both controls; afterwards the slider and the edit each write the
 * cosine at once through SetCosine and update the other control. guard_ keeps those updates from
 * being handled as user input. The end code therefore carries just the button pressed, which
 * LaunchShapeNormals translates into gDialogueResult.
 */
#include "shell/core/shape_normals_dialog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "editors/shape/shape_normals.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/shell_services.h"
#include "shell/core/shell_state.h"

using K = T_CONTROLKIND;

const T_DLGTEMPLATE kShapeNormalsTemplate = {
    IDD_SHAPE_NORMALS,
    "Shape Normals",
    220,
    84,
    8,
    "Sans Serif",
    {
        {K::Static, -1, "Smoothing &angle (degrees):", 7, 7, 100, 8},
        {K::Trackbar, IDC_NORMALS_SLIDER, "", 7, 19, 120, 14},
        {K::Edit, IDC_NORMALS_ANGLE, "", 133, 19, 30, 12},
        {K::PushButton, IDC_NORMALS_DELETE, "&Delete", 7, 43, 50, 14},
        {K::PushButton, IDC_NORMALS_ALL, "&All", 60, 43, 50, 14},
        {K::PushButton, IDC_NORMALS_DELETE_ALL, "&Delete All", 113, 43, 50, 14},
        {K::DefPushButton, IDOK, "OK", 168, 7, 45, 14},
        {K::PushButton, IDCANCEL, "Cancel", 168, 25, 45, 14},
    },
};

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr uint32_t kDeleteEnd = 0x54000001, kAllEnd = 0x54000002, kDeleteAllEnd = 0x54000003;

// Stores a 32-bit float: 60 degrees gives 0.5 and 0 gives 1. Without an environment record nothing
// is stored.
void SetCosine(double degrees) {
    if (!gEnvironment) return;
    const float c = float(std::cos(degrees * kPi / 180.0));
    std::memcpy(gEnvironment + ENV_SMOOTHING_COSINE, &c, sizeof c);
}
// Short numbers are padded on the left, so 5 becomes " 5.0"; strtod skips that blank when the text
// is read back.
std::string AngleText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.1f", degrees);
    return text;
}

class ShapeNormalsDialog : public BridgeDialog {
public:
    const char* ClassName() const override { return "EditSNormalDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // The cosine is clamped because acos gives NaN outside -1 to 1, which a small rounding
        // error could cause.
        const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, double(ShapeSmoothingCosine())))) * 180.0 / kPi;
        // Without the guard, a change notice from these calls could store the rounded display: an
        // angle of 45.04 shows as "45.0" and would become 45.
        guard_ = true;
        c.SetText(IDC_NORMALS_ANGLE, AngleText(angle));
        c.SetTrackRange(IDC_NORMALS_SLIDER, 0, kNormalsAngleMax);
        c.SetTrackPosition(IDC_NORMALS_SLIDER, int32_t(std::lround(angle)));
        guard_ = false;
    }
    void OnScroll(DialogControls& c, int32_t id) override {
        if (id != IDC_NORMALS_SLIDER || guard_) return;
        const int32_t position = c.TrackPosition(id);
        SetCosine(position);
        guard_ = true;
        c.SetText(IDC_NORMALS_ANGLE, AngleText(position));
        guard_ = false;
    }
    void OnEditChange(DialogControls& c, int32_t id) override {
        if (id != IDC_NORMALS_ANGLE || guard_) return;
        const std::string text = c.Text(id).substr(0, kNormalsAngleChars);
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Empty or half-typed text must not disturb the stored cosine. strtod reads a leading
        // number, so "45x" counts as 45.
        if (end == text.c_str() || !std::isfinite(value) || value < 0 || value > kNormalsAngleMax) return;
        SetCosine(value);
        guard_ = true;
        // The slider drops the fraction, so 44.9 puts it at 44 while the cosine keeps 44.9.
        c.SetTrackPosition(IDC_NORMALS_SLIDER, int32_t(value));
        guard_ = false;
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* endCode) override {
        const int32_t ends[][2] = {{IDOK, IDOK},
                                   {IDCANCEL, IDCANCEL},
                                   {IDC_NORMALS_DELETE, int32_t(kDeleteEnd)},
                                   {IDC_NORMALS_ALL, int32_t(kAllEnd)},
                                   {IDC_NORMALS_DELETE_ALL, int32_t(kDeleteAllEnd)}};
        for (const auto& e : ends)
            if (id == e[0]) {
                // OK and Cancel are left to the launcher, which sets the final result from the end
                // code in either case.
                if (id != IDOK && id != IDCANCEL) gDialogueResult = e[1];
                *endCode = e[1];
                return true;
            }
        return false;
    }

private:
    bool guard_ = false;
};

// Kept between runs; OnInit reads the angle afresh each time, so no old angle is carried over.
std::unique_ptr<ShapeNormalsDialog> sDialog;

std::unique_ptr<BridgeDialog> MakeShapeNormals(const char*) { return std::make_unique<ShapeNormalsDialog>(); }

void LaunchShapeNormals(const char*) {
    gDialogueResult = int32_t(RESULT_CANCEL);
    DialogRunner* runner = CurrentDialogRunner();
    if (!runner) return;
    if (!sDialog) sDialog = std::make_unique<ShapeNormalsDialog>();
    const int32_t end = runner->RunModal(kShapeNormalsTemplate, *sDialog);
    gDialogueResult = end == IDOK ? int32_t(RESULT_OK) : end == IDCANCEL ? int32_t(RESULT_CANCEL) : end;
}

}  // namespace

void RegisterShapeNormalsDialog() {
    RegisterBridgeDialog({"EditSNormalDlg", &kShapeNormalsTemplate, MakeShapeNormals, LaunchShapeNormals});
}
