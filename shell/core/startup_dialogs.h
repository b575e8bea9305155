// The dialogs that greet and guide the user, the preferences that switch
// them off, and the small application dialogs:
//
// Getting Started (template 532, CGettingStartedDlg on CDialogWithHelp):
// radio buttons "Based on a &template" (2753), "&Open an existing world"
// (2754), "&Blank world" (2755) and the box "Don't display this dialog
// again" (2756). It opens with the template button checked and the box
// showing the preference "NoInitialDialog". OK: choice 1 template, 0 blank
// world, 2 open a world; a checked box writes NoInitialDialog = 1 (an
// unchecked box writes nothing). Cancel: choice 0, nothing written.
//
// Select Template (531, CSelectTemplateDlg on CDialogWithHelp): list 2752
// with 48 x 48 pictures. Row 0 "Blank World" is the home folder's
// DEFAULT.KMX; then the "*.kmx" files of "<WarehousePath>/Templates/" and,
// with "UseWarehouse2" nonzero, of "<WarehousePath2>/Templates/" (one list,
// each row named by the file's display name). OK is enabled exactly while
// one row is selected; a row's path is the first folder's file, else the
// second folder's when that is in use and the first one does not exist.
//
// Preferences (548, CPreferencesDlg on CDialogWithHelp): "&Getting Started"
// (2784), "Apply &Texture" (2785), "Apply &Autosound" (2914) and
// "&Properties" (2915), each checked while its switch is 0. OK writes
// NoInitialDialog, NoAutosoundsDlg and NoPropertiesDlg ("Preferences") as
// "not checked" and sets gTextureMappingAltOnly (saved at exit); Cancel
// writes nothing.
//
// Notice (551 "Information", CDontShowAgainDlg, a plain dialog): message
// 2793, "&Yes" (6), "&No" (7, the default), box 2792 "&Do not show this
// dialog again". Yes and No write the box (0 or 1) to the caller's
// preference and end with 6 or 7; Escape ends with 2 and writes nothing.
//
// Apply Autosound (573, CApplyAutosoundDlg on CPersistentDialog): what a
// sound dropped on the selected object does. Box 2863 "Apply to all
// &children of '<name>'" (gAutosoundApplyToChildren), box 2868 "&Edit
// autosound after drop" (gAutosoundEditAfterDrop), radio buttons "Append &new
// autosound" (2864, 0) and "&Replace existing autosound" (2865, 1)
// (gAutosoundDropChoice), the list 2867 of the object's autosounds, one row
// "<n>  <sound name>" each (gAutosoundChoice; "<none>" and disabled without
// any) and the box 2866 "Show this dialog only when &Alt is held down"
// (NoAutosoundsDlg). OK writes the five values; Cancel nothing.
//
// More worlds (258, CMoreVirtual on CDialogWithHelp) and About (175,
// CAboutDlg on CDialogWithHelp, the version text 1656): information boxes
// with a "Close" button.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t IDD_GETTING_STARTED = 532;
constexpr int32_t IDD_SELECT_TEMPLATE = 531;
constexpr int32_t IDD_PREFERENCES = 548;
constexpr int32_t IDD_NOTICE = 551;
constexpr int32_t IDD_MORE_VIRTUAL = 258;
constexpr int32_t IDD_ABOUT = 175;
constexpr int32_t IDD_MOVE_BAR_HELP = 583;
constexpr int32_t IDD_APPLY_AUTOSOUND = 573;
enum : int32_t {
    IDC_START_TEMPLATE = 2753,
    IDC_START_OPEN = 2754,
    IDC_START_BLANK = 2755,
    IDC_START_DONT_SHOW = 2756,
    IDC_TEMPLATE_LIST = 2752,
    IDC_PREF_GETTING_STARTED = 2784,
    IDC_PREF_APPLY_TEXTURE = 2785,
    IDC_PREF_APPLY_AUTOSOUND = 2914,
    IDC_PREF_PROPERTIES = 2915,
    IDC_NOTICE_TEXT = 2793,
    IDC_NOTICE_DONT_SHOW = 2792,
    IDC_ABOUT_VERSION = 1656,
    IDC_AUTOSOUND_CHILDREN = 2863,
    IDC_AUTOSOUND_APPEND = 2864,
    IDC_AUTOSOUND_REPLACE = 2865,
    IDC_AUTOSOUND_ALT_ONLY = 2866,
    IDC_AUTOSOUND_LIST = 2867,
    IDC_AUTOSOUND_EDIT = 2868,
    IDYES = 6,
    IDNO = 7,
};
// Getting Started choices.
enum : int32_t { START_BLANK = 0, START_TEMPLATE = 1, START_OPEN = 2, START_TUTORIALS = 3 };

constexpr const char* kNoInitialDialog = "NoInitialDialog";
constexpr const char* kNoAutosoundsDlg = "NoAutosoundsDlg";
constexpr const char* kNoPropertiesDlg = "NoPropertiesDlg";

// The program's version: 5.50, build 4018.
constexpr int32_t kVersionMajor = 5;
constexpr int32_t kVersionMinor = 50;
constexpr int32_t kVersionBuild = 4018;

// Getting Started: 0 without a window when NoInitialDialog is set (the
// choice then stays 0); else the dialog's end code. *choice gets the choice.
int32_t RunGettingStartedDialog(int32_t* choice);

// Select Template: true on OK with *path the chosen template's full path.
bool RunSelectTemplateDialog(std::string* path);

// Preferences: the dialog's end code (IDOK when the values were written).
int32_t RunPreferencesDialog();

// The notice: when the preference `preference` is nonzero, `defaultAnswer`
// without a window; else IDYES, IDNO or IDCANCEL as the user ended it.
// *dontShow (may be null) gets the box's value (the stored one when no
// window was shown).
int32_t RunNoticeDialog(const std::string& message, const char* preference, int32_t defaultAnswer, int32_t* dontShow);

// Whether the Alt key is held down now; the host installs the query (without
// one the key counts as up).
using AltKeyQuery = bool (*)();
void SetAltKeyQuery(AltKeyQuery query);
bool AltKeyHeld();

// Apply Autosound, asked when a sound is dropped on the selected object:
// 0 without a window when the last world's access flags forbid changing it
// (bit 0x04 of gChunkAccessFlags[0]); else the dialog is shown when
// NoAutosoundsDlg is 0 or Alt is held, and the result is 1 for OK and 0
// otherwise; 1 when it is not shown.
int32_t ApplyAutosound();

// The information boxes; their end codes.
int32_t RunMoreVirtualDialog();
int32_t RunAboutBox();
// The move bar's help window (583 "Movement Bar Help"); its end code.
int32_t RunMoveBarHelpDialog();
// About's version text: the product, "Version 5.50 (Build 4018)" and, on a
// second line, the notice.
std::string AboutVersionText();
