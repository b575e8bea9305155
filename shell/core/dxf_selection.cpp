/*
 * Turns clicks and buttons into flag changes on the rows, and the flags into each row's image
 * number and text. Nothing is cached, so Image and RowText must be asked again after ClickImage,
 * ChooseFrom or ToggleAll.
 */
#include "shell/core/dxf_selection.h"

namespace {

constexpr int32_t kImageWidthBlocks = 24;   // two 12-pixel halves: cut, then light
constexpr int32_t kImageWidthObjects = 12;  // explode
constexpr int32_t kImageHalf = 12;
constexpr int32_t kObjectImage = 8, kObjectExplodedImage = 9;

}  // namespace

// The row must exist, since neither this nor RowText checks it. Block flags 0x2C give 2 + 1 = 3;
// the chosen bit plays no part.
int32_t DxfChoice::Image(size_t row) const {
    const uint16_t f = rows_[row].flags;
    if (kind_ == Kind::Objects) return (f & DXFSEL_EXPLODE) ? kObjectExplodedImage : kObjectImage;
    return ((f & DXFSEL_CUT) ? 2 : 0) + ((f & DXFSEL_LIGHT) ? 1 : 0);
}

std::string DxfChoice::RowText(size_t row) const {
    const uint16_t f = rows_[row].flags;
    std::string marks;
    if (kind_ == Kind::Blocks) {
        marks = std::string("[") + ((f & DXFSEL_CUT) ? "Cut" : "---") + " " + ((f & DXFSEL_LIGHT) ? "Light" : "-----") + "] ";
    } else {
        marks = (f & DXFSEL_EXPLODE) ? "[Explode] " : "[-------] ";
    }
    return marks + rows_[row].name;
}

std::string DxfChoice::ListText() const {
    std::string out;
    for (size_t r = 0; r < rows_.size(); ++r) out += RowText(r) + "\n";
    return out;
}

bool DxfChoice::ClickImage(size_t row, int32_t x) {
    if (row >= rows_.size() || x < 0) return false;
    uint16_t& f = rows_[row].flags;
    if (kind_ == Kind::Objects) {
        if (x >= kImageWidthObjects) return false;
        f ^= DXFSEL_EXPLODE;
        return true;
    }
    if (x >= kImageWidthBlocks) return false;
    f ^= x < kImageHalf ? DXFSEL_CUT : DXFSEL_LIGHT;
    return true;
}

void DxfChoice::ChooseFrom(const std::vector<bool>& selected) {
    for (size_t r = 0; r < rows_.size(); ++r) {
        // Rows past the end of a short selection count as unselected. The other flag bits stay.
        const bool on = r < selected.size() && selected[r];
        rows_[r].flags = on ? uint16_t(rows_[r].flags | DXFSEL_CHOSEN) : uint16_t(rows_[r].flags & ~DXFSEL_CHOSEN);
    }
}

void DxfChoice::ChooseAll(bool chosen) { ChooseFrom(std::vector<bool>(rows_.size(), chosen)); }

// Follows the caller's word, not the rows: with word 0x04, bit 0x08 makes it 0x0C and lights every
// row, even those already lit; a second call clears them all.
void DxfChoice::ToggleAll(uint16_t bit) {
    *allBits_ ^= bit;
    const bool on = *allBits_ & bit;
    for (T_DXFCHOICEROW& r : rows_) r.flags = on ? uint16_t(r.flags | bit) : uint16_t(r.flags & ~bit);
}
