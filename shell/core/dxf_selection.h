// The choice of drawing blocks ("DXF_SEL_BLOCKS") and of objects
// ("DXF_SEL_OBJS") to import, apart from the dialog's widgets: one row per
// block or object with its name and flag bits, what the row shows, and what
// the user's clicks and buttons do to the flags.
//
// Block rows: 0x04 cut space, 0x08 light, 0x20 chosen (the block record's
// flags at +434). Object rows: 0x20 chosen, 0x40 explode. The all-on or
// all-off state of "C&ut", "&Light" and "E&xplode" is one flag word (bits
// 0x04, 0x08, 0x40) that the caller keeps from run to run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum : uint16_t {
    DXFSEL_CUT = 0x04,
    DXFSEL_LIGHT = 0x08,
    DXFSEL_CHOSEN = 0x20,
    DXFSEL_EXPLODE = 0x40,
};

struct T_DXFCHOICEROW {
    std::string name;
    uint16_t flags = 0;
};

class DxfChoice {
public:
    enum class Kind { Blocks, Objects };
    // `allBits` is the caller's flag word of the all-on or all-off states.
    DxfChoice(Kind kind, std::vector<T_DXFCHOICEROW> rows, uint16_t* allBits)
        : kind_(kind), rows_(std::move(rows)), allBits_(allBits) {}

    const std::vector<T_DXFCHOICEROW>& Rows() const { return rows_; }
    // The row's image: blocks 2 when cut plus 1 when lit (0 to 3); objects 9 when exploded, else 8.
    int32_t Image(size_t row) const;
    // The row as the list shows it: its image as marks, then its name.
    std::string RowText(size_t row) const;
    // All rows' texts, one a line.
    std::string ListText() const;
    // A click `x` pixels into the row's image area: blocks 0 to 11 cut,
    // 12 to 23 light; objects 0 to 11 explode. False when x is outside it.
    bool ClickImage(size_t row, int32_t x);
    // A click elsewhere: every row is chosen exactly when it is selected.
    void ChooseFrom(const std::vector<bool>& selected);
    // "&All" and "&None".
    void ChooseAll(bool chosen);
    // "C&ut", "&Light" or "E&xplode": flips the all-on state of `bit` and
    // gives every row that flag accordingly.
    void ToggleAll(uint16_t bit);

private:
    Kind kind_;
    std::vector<T_DXFCHOICEROW> rows_;
    uint16_t* allBits_;
};
