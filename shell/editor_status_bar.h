// The editors' status bars: one dialog bar per editor (world 276, shape 270,
// image 273, sound 271, layout 424, resource 425), with the editor's title
// in a double-height font at the left, value fields on two rows and a
// message static across the fields.
//
// The engine hands a bar its status block when the editor opens its status
// dialogue; the bar's refresh, registered by the editor's side of the shell
// (SetEditorStatusRefresh), turns the block into field texts. A bar without
// a block or without a refresh shows nothing.
//
// Resizing: the bar's extra width over its template's widens the message
// static; the world bar splits it between its two upper fields (the first
// grows by half, rounded down, the second moves right by that half and grows
// by the rest) and moves the fields right of them by the whole extra; every
// other bar widens its first field and moves the fields right of it.
#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class CEditorStatusBar;

using T_STATUSREFRESH = void (*)(CEditorStatusBar& bar);
// Installs the refresh of a bar id (null: none).
void SetEditorStatusRefresh(int32_t barId, T_STATUSREFRESH refresh);

class CEditorStatusBar : public QWidget {
    Q_OBJECT

public:
    // Builds the bar of template `barId`; false from Valid() for an unknown id.
    CEditorStatusBar(int32_t barId, QWidget* parent);
    bool Valid() const { return !fields_.empty(); }
    int32_t BarId() const { return barId_; }

    void SetStatusBlock(const uint8_t* block) { block_ = block; }
    const uint8_t* StatusBlock() const { return block_; }
    // Runs the bar's refresh when it has a block and a refresh.
    void Refresh();

    int FieldCount() const { return int(fields_.size()); }
    QLabel* Field(int index) const;
    QLabel* Title() const { return title_; }
    QLabel* Message() const { return message_; }
    // A null or empty text hides the field; any other is set when it differs and shows the field.
    void SetFieldText(int index, const char* text);
    // The message over the fields; null or empty hides it.
    void SetMessage(const char* text);
    // Sets a label's text only when the text (its first 255 characters)
    // differs; a null text changes nothing. True when it set the text.
    bool SetTextIfChanged(QLabel* label, const char* text);
    // How many texts SetTextIfChanged has set.
    int TextSets() const { return textSets_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void FirstLayout();
    // Gives the title its bold font; done when the bar is first shown (most
    // bars stay hidden for a long time, and each font size is costly to load).
    void SetTitleFont();
    int32_t barId_;
    const uint8_t* block_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<QLabel*> fields_;
    std::vector<QRect> initial_;  // the fields' places at the first layout
    QSize messageSize_;
    int fixedWidth_ = 0;
    bool firstLayout_ = true;
    bool titleFontSet_ = false;
    int textSets_ = 0;
};
