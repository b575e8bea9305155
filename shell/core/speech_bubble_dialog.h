// The speech bubble dialog ("Speech Bubble", class CEditWSpeechDlg) that
// serves EDIT_W_BUB: the bubble's image place and reference, the message's
// place and number, and its two colours picked in a palette grid ("&FG" the
// text's, "&BG" the colour behind it).
//
// Data block (gDialogueData): the speech bubble record (BUBBLE_* offsets of
// world_db.h, at least BUBBLE_MIN_LENGTH bytes). The launcher runs the window
// to completion; afterwards, whatever the answer, each field whose text reads
// as a 16-bit number goes into its record field (the others keep theirs) and
// the two colours into their bytes. OK answers 0x58000001, Cancel 0x58000002,
// Delete 0x54000001 (the attribute goes). The message number shows only when
// it is not 0. While another engine dialog window is open, or without a
// record, the launcher returns at once.
#pragma once

#include <cstdint>

#include "shell/core/dialogue_bridge.h"

// The dialog is made on template 296 and shown on 572, the arrangement the
// program uses (same caption and controls).
constexpr int32_t IDD_SPEECH_BUBBLE = 296;
constexpr int32_t IDD_SPEECH_BUBBLE_SHOWN = 572;
enum : int32_t {
    IDC_BUBBLE_GRID = 1811,
    IDC_BUBBLE_FG = 1812,
    IDC_BUBBLE_BG = 1813,
    IDC_BUBBLE_IMAGE = 1814,
    IDC_BUBBLE_IMAGE_X = 1815,
    IDC_BUBBLE_IMAGE_Y = 1816,
    IDC_BUBBLE_MESSAGE = 1817,
    IDC_BUBBLE_MESSAGE_X = 1818,
    IDC_BUBBLE_MESSAGE_Y = 1819,
    IDC_BUBBLE_DELETE = 1820,
    IDC_BUBBLE_NUMBER_LABEL = 2855,
    IDC_BUBBLE_MESSAGE_BOX = 2856,        // the smaller "Message" group, without the number
    IDC_BUBBLE_MESSAGE_NUMBER_BOX = 2857, // the larger one, round the number too
};
// The grid's selection and mode as the window opens.
constexpr int32_t kBubbleGridFirstSelection = 255;
constexpr uint32_t kBubbleGridMode = 514;
// The characters of a field that are read back.
constexpr int32_t kBubbleFieldChars = 9;
extern const T_DLGTEMPLATE kSpeechBubbleTemplate;

void RegisterSpeechBubbleDialog();
