/*
 * Each launcher near the end builds a dialog model on the stack and passes it to RunModal with its
 * static template. The model fills the controls in OnInit and answers them in OnCommand, which
 * returns true with *end set to close the window and false to leave it open. Results come back
 * through the model's members, the preference settings or the engine's globals. Getting Started,
 * the notice and Apply Autosound look at a stored switch first and may answer without a window.
 * The list dialogs hand over their rows as one text with a newline between rows.
 */
#include "shell/core/startup_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/engine_state.h"
#include "engine/core/world_db.h"
#include "engine/shape/name_table.h"
#include "engine/shape/shape_data.h"
#include "engine/storage/chunk_file.h"
#include "engine/world_editor_services.h"
#include "engine/shell_services.h"
#include "platform/paths.h"
#include "shell/core/dialog_framework.h"
#include "shell/core/preferences.h"
#include "shell/core/shell_state.h"
#include "shell/core/thumbnail_pictures.h"
#include "shell/core/warehouse.h"

namespace {

// Size in bytes of the buffers for a folder setting's text and for a picture's short path.
constexpr int32_t kSettingTextSize = 1024;
constexpr const char* kBlankWorldName = "Blank World";
constexpr const char* kDefaultWorldFile = "DEFAULT.KMX";
constexpr const char* kTemplateFolder = "Templates/";
constexpr const char* kTemplatePattern = "*.kmx";
constexpr const char* kTemplateExtension = ".kmx";

// ---- templates ------------------------------------------------------------------------------

const T_DLGTEMPLATE kGettingStartedTemplate = {
    IDD_GETTING_STARTED,
    "Getting Started",
    222,
    104,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "What would you like to do first?", 7, 7, 150, 10},
        {T_CONTROLKIND::GroupBox, -1, "Start a new world", 7, 20, 150, 44},
        {T_CONTROLKIND::RadioButton, IDC_START_TEMPLATE, "Based on a &template", 14, 32, 136, 10},
        {T_CONTROLKIND::RadioButton, IDC_START_BLANK, "&Blank world", 14, 46, 136, 10},
        {T_CONTROLKIND::RadioButton, IDC_START_OPEN, "&Open an existing world", 14, 70, 143, 10},
        {T_CONTROLKIND::CheckBox, IDC_START_DONT_SHOW, "Don't display this dialog again", 7, 88, 150, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 166, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 166, 25, 50, 14},
    },
};

const T_DLGTEMPLATE kSelectTemplateTemplate = {
    IDD_SELECT_TEMPLATE,
    "Select Template",
    260,
    150,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Choose the world your new world starts from:", 7, 7, 190, 10},
        {T_CONTROLKIND::ListBox, IDC_TEMPLATE_LIST, "", 7, 20, 190, 123},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 203, 20, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 203, 38, 50, 14},
    },
};

const T_DLGTEMPLATE kPreferencesTemplate = {
    IDD_PREFERENCES,
    "Preferences",
    186,
    82,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::GroupBox, -1, "Display dialog", 7, 7, 116, 68},
        {T_CONTROLKIND::CheckBox, IDC_PREF_GETTING_STARTED, "&Getting Started", 14, 20, 100, 10},
        {T_CONTROLKIND::CheckBox, IDC_PREF_APPLY_TEXTURE, "Apply &Texture", 14, 33, 100, 10},
        {T_CONTROLKIND::CheckBox, IDC_PREF_APPLY_AUTOSOUND, "Apply &Autosound", 14, 46, 100, 10},
        {T_CONTROLKIND::CheckBox, IDC_PREF_PROPERTIES, "&Properties", 14, 59, 100, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 130, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 130, 25, 50, 14},
    },
};

// "No" is the default button, so Enter declines. There is no Cancel button, yet NoticeDialog still
// accepts IDCANCEL for a window closed in another way.
const T_DLGTEMPLATE kNoticeTemplate = {
    IDD_NOTICE,
    "Information",
    220,
    84,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, IDC_NOTICE_TEXT, "", 7, 7, 206, 40},
        {T_CONTROLKIND::CheckBox, IDC_NOTICE_DONT_SHOW, "&Do not show this dialog again", 7, 50, 206, 10},
        {T_CONTROLKIND::PushButton, IDYES, "&Yes", 56, 64, 50, 14},
        {T_CONTROLKIND::DefPushButton, IDNO, "&No", 114, 64, 50, 14},
    },
};

const T_DLGTEMPLATE kMoreVirtualTemplate = {
    IDD_MORE_VIRTUAL,
    "Vivu Direded Eduved",
    220,
    112,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "More worlds to explore", 7, 7, 206, 10},
        {T_CONTROLKIND::Static, -1,
         "The templates in the Warehouse's Templates folder are worlds of their own: open one, walk around "
         "it with the move bar and change it in the world editor.",
         7, 20, 206, 24},
        {T_CONTROLKIND::Static, -1,
         "Any world you save can become a template: copy it into the Templates folder and it is offered by New.",
         7, 46, 206, 18},
        {T_CONTROLKIND::Static, -1, "Worlds others made open with File Open, from a disk or a shared folder.", 7, 66,
         206, 18},
        {T_CONTROLKIND::Static, -1, "See the help pages for the worlds that come with the program.", 7, 86, 150, 18},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 163, 91, 50, 14},
    },
};

const T_DLGTEMPLATE kAboutTemplate = {
    IDD_ABOUT,
    "About Halvorcast 3D Fablewick",
    213,
    107,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::StaticCentre, IDC_ABOUT_VERSION, "", 7, 8, 199, 27},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 81, 86, 50, 14},
    },
};

const T_DLGTEMPLATE kMoveBarHelpTemplate = {
    IDD_MOVE_BAR_HELP,
    "Movement Bar Help",
    200,
    60,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::Static, -1, "Click-and-drag the icons on the movement bar to move around the world.", 7, 7,
         186, 24},
        {T_CONTROLKIND::DefPushButton, IDOK, "Close", 75, 39, 50, 14},
    },
};

// OnInit replaces the whole label holding '%s' with one built from the object's name; the template
// text is not used as a format. The list sits under "Replace" because its row names the autosound
// meant.
const T_DLGTEMPLATE kApplyAutosoundTemplate = {
    IDD_APPLY_AUTOSOUND,
    "Apply Autosound",
    236,
    140,
    8,
    "Sans Serif",
    {
        {T_CONTROLKIND::CheckBox, IDC_AUTOSOUND_CHILDREN, "Apply to all &children of '%s'", 7, 7, 160, 10},
        {T_CONTROLKIND::GroupBox, -1, "When the object already has autosounds", 7, 22, 160, 78},
        {T_CONTROLKIND::RadioButton, IDC_AUTOSOUND_APPEND, "Append &new autosound", 14, 34, 146, 10},
        {T_CONTROLKIND::RadioButton, IDC_AUTOSOUND_REPLACE, "&Replace existing autosound", 14, 48, 146, 10},
        {T_CONTROLKIND::ListBox, IDC_AUTOSOUND_LIST, "", 24, 60, 136, 36},
        {T_CONTROLKIND::CheckBox, IDC_AUTOSOUND_EDIT, "&Edit autosound after drop", 7, 106, 160, 10},
        {T_CONTROLKIND::CheckBox, IDC_AUTOSOUND_ALT_ONLY, "Show this dialog only when &Alt is held down", 7, 122, 170, 10},
        {T_CONTROLKIND::DefPushButton, IDOK, "OK", 179, 7, 50, 14},
        {T_CONTROLKIND::PushButton, IDCANCEL, "Cancel", 179, 25, 50, 14},
    },
};

// Runs a modal dialog through the current runner; its end code, -1 without one.
int32_t RunModal(const T_DLGTEMPLATE& tmpl, DialogModel& model) {
    // Callers that compare the result with IDOK take the -1 as "not confirmed", so running without
    // a window changes nothing for them.
    DialogRunner* runner = CurrentDialogRunner();
    return runner ? runner->RunModal(tmpl, model) : -1;
}

bool FileExists(const std::string& path) { return HostExists(path); }

// A folder setting as a folder path: the text (default "."), a separator
// appended when missing, then the templates' folder.
std::string TemplateFolderOf(const char* setting) {
    // A setting of "C:/Worlds" gives "C:/Worlds/Templates/", and a missing one gives
    // "./Templates/". The result ends in a separator, so callers append a file name directly.
    char text[kSettingTextSize];
    ReadSettingString(kPreferencesSection, setting, ".", text, sizeof text, nullptr);
    std::string folder = text;
    // The empty test must come first, since back() on an empty string is undefined.
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += '/';
    return folder + kTemplateFolder;
}

// ---- Getting Started -----------------------------------------------------------------------------

class GettingStartedDialog : public DialogModel {
public:
    // Holds the answer even when no command ever arrives, as when there is no runner.
    int32_t choice = START_BLANK;
    const char* ClassName() const override { return "CGettingStartedDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        c.SetCheck(IDC_START_TEMPLATE, true);
        // RunGettingStartedDialog opens the window only while this setting is 0, so by that route
        // the box starts unchecked.
        c.SetCheck(IDC_START_DONT_SHOW, ReadSettingInt(kPreferencesSection, kNoInitialDialog, 0) != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDOK) {
            // The "open" button is not queried: it is the answer left when neither of the other
            // two is checked. A fourth radio button would need a test of its own here.
            choice = c.Checked(IDC_START_TEMPLATE) ? START_TEMPLATE : c.Checked(IDC_START_BLANK) ? START_BLANK : START_OPEN;
            // Only the "on" state is written here; the Preferences dialog is what sets the switch
            // back to 0.
            if (c.Checked(IDC_START_DONT_SHOW)) WriteSettingInt(kPreferencesSection, kNoInitialDialog, 1);
        } else if (id == IDCANCEL) {
            choice = START_BLANK;
        } else {
            return false;
        }
        *end = id;
        return true;
    }
};

// ---- Select Template -------------------------------------------------------------------------------

class SelectTemplateDialog : public DialogModel {
public:
    // Filled on an accepted OK only; it stays empty after Cancel.
    std::string chosen;
    const char* ClassName() const override { return "CSelectTemplateDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // Row text, pictures and names_ are built in one order, with one AddPicture call for each row.
    // Row 0 has no entry in names_, so row n belongs to names_[n - 1]; skipping a file must skip
    // all three.
    void OnInit(DialogControls& c) override {
        PictureList pictures;
        // Row 0, the blank world: the home folder's default world.
        defaultPath_ = gHomeDir;
        if (!defaultPath_.empty() && !IsPathSeparator(defaultPath_.back())) defaultPath_ += '/';
        defaultPath_ += kDefaultWorldFile;
        // Row 0 is listed whether or not the default world exists; without the file it gets the
        // default picture.
        AddPicture(defaultPath_, &pictures);
        std::string rows = kBlankWorldName;
        // The templates of the first folder, then of the second one when it is in use.
        folder_ = TemplateFolderOf("WarehousePath");
        // Both scans fill this one vector with bare names, so the folder a name came from is not
        // kept. It is found again by testing whether the first folder has the file.
        std::vector<std::string> names;
        ScanFolderFiles(folder_, kTemplatePattern, &names);
        // Kept as a member because PathOfRow needs the same answer when OK is pressed.
        second_ = ReadSettingIntShared(kPreferencesSection, "UseWarehouse2", 0, nullptr) != 0;
        if (second_) {
            secondFolder_ = TemplateFolderOf("WarehousePath2");
            ScanFolderFiles(secondFolder_, kTemplatePattern, &names);
        }
        for (const std::string& name : names) {
            // A name that would break the list into rows is not offered.
            if (name.find_first_of("\r\n") != std::string::npos) continue;
            std::string path = folder_ + name;
            // A name present in both folders resolves to the first folder's file, here as in
            // PathOfRow, so the picture shown and the path returned agree.
            if (second_ && !FileExists(path)) path = secondFolder_ + name;
            AddPicture(path, &pictures);
            // PathOfRow adds kTemplateExtension to this name to get the file back, so it relies on
            // the display name being the file name without that extension.
            names_.push_back(DisplayNameOfFile(path));
            rows += "\n" + names_.back();
        }
        c.SetText(IDC_TEMPLATE_LIST, rows);
        c.SetListPictures(IDC_TEMPLATE_LIST, pictures);
        // No row has been chosen yet; OnCommand enables the button once the list reports a
        // selected row.
        c.Enable(IDOK, false);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDC_TEMPLATE_LIST) {
            // A list event only updates the OK button. Returning false keeps the window open.
            c.Enable(IDOK, c.ListRow(IDC_TEMPLATE_LIST) >= 0);
            return false;
        }
        if (id == IDOK) {
            const int32_t row = c.ListRow(IDC_TEMPLATE_LIST);
            if (row < 0) return false;
            // Valid rows run from 0 to names_.size(), the blank world being the extra one. With
            // three templates row 3 is the last; row 4 would make PathOfRow read names_[3], past
            // the end.
            if (row > int32_t(names_.size())) return false;
            chosen = row == 0 ? defaultPath_ : PathOfRow(row);
        } else if (id != IDCANCEL) {
            return false;
        }
        *end = id;
        return true;
    }

private:
    // The thumbnail of a world (its short form when it has one), the default picture without.
    static void AddPicture(const std::string& path, PictureList* pictures) {
        char shortPath[kSettingTextSize];
        // A world whose file cannot be located still needs a picture, or the pictures after it
        // would move up against the wrong rows.
        if (!LocateFileShort(path.c_str(), shortPath, sizeof shortPath)) {
            AddSharedPicture(pictures, T_LISTPICTURE::DEFAULT_PICTURE, kLargePictureSide);
            return;
        }
        AddThumbnailPictures(shortPath, pictures, nullptr);
    }
    // Needs a row from 1 to names_.size(). Row 2 with names_[1] equal to "Farm" gives folder_ +
    // "Farm.kmx", or the second folder's path when that is in use and the first has no such file.
    std::string PathOfRow(int32_t row) const {
        const std::string& name = names_[size_t(row - 1)];
        std::string path = folder_ + name + kTemplateExtension;
        // The files are looked up again at this moment, so the result follows what is on disk when
        // OK is pressed, not when the list was filled.
        if (second_ && !FileExists(path)) path = secondFolder_ + name + kTemplateExtension;
        return path;
    }
    std::string defaultPath_, folder_, secondFolder_;
    std::vector<std::string> names_;  // the display names of rows 1 on
    bool second_ = false;
};

// ---- Preferences ----------------------------------------------------------------------------------

class PreferencesDialog : public DialogModel {
public:
    const char* ClassName() const override { return "CPreferencesDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    // The stored switches turn dialogs off while the boxes say "display", so each value is
    // inverted both here and in OnCommand. A setting that was never written reads as 0 and shows
    // its box checked.
    void OnInit(DialogControls& c) override {
        c.SetCheck(IDC_PREF_GETTING_STARTED, ReadSettingInt(kPreferencesSection, kNoInitialDialog, 0) == 0);
        c.SetCheck(IDC_PREF_APPLY_TEXTURE, gTextureMappingAltOnly == 0);
        c.SetCheck(IDC_PREF_APPLY_AUTOSOUND, ReadSettingInt(kPreferencesSection, kNoAutosoundsDlg, 0) == 0);
        c.SetCheck(IDC_PREF_PROPERTIES, ReadSettingInt(kPreferencesSection, kNoPropertiesDlg, 0) == 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDOK) {
            WriteSettingInt(kPreferencesSection, kNoInitialDialog, c.Checked(IDC_PREF_GETTING_STARTED) ? 0 : 1);
            // This switch is a live global, so the change takes effect at once, without a setting
            // being written here.
            gTextureMappingAltOnly = c.Checked(IDC_PREF_APPLY_TEXTURE) ? 0 : 1;
            WriteSettingInt(kPreferencesSection, kNoAutosoundsDlg, c.Checked(IDC_PREF_APPLY_AUTOSOUND) ? 0 : 1);
            // Cancel skips this whole branch and closes the window with the settings and the
            // global as they were.
            WriteSettingInt(kPreferencesSection, kNoPropertiesDlg, c.Checked(IDC_PREF_PROPERTIES) ? 0 : 1);
        } else if (id != IDCANCEL) {
            return false;
        }
        *end = id;
        return true;
    }
};

// ---- the notice -----------------------------------------------------------------------------------

class NoticeDialog : public DialogModel {
public:
    // A null preference becomes an empty name, because a std::string cannot be built from a null
    // pointer.
    NoticeDialog(std::string message, const char* preference)
        : message_(std::move(message)), preference_(preference ? preference : "") {
        // Read in the body, not in a member initialiser: dontShow is declared before preference_
        // and would be initialised first. Reading it on construction lets RunNoticeDialog decide
        // before any window opens.
        dontShow = int32_t(ReadSettingInt(kPreferencesSection, preference_.c_str(), 0));
    }
    int32_t dontShow = 0;
    const char* ClassName() const override { return "CDontShowAgainDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PlainDialog; }
    void OnInit(DialogControls& c) override {
        c.SetText(IDC_NOTICE_TEXT, message_);
        c.SetCheck(IDC_NOTICE_DONT_SHOW, dontShow != 0);
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDYES || id == IDNO) {
            // Both answers store the box, and an unchecked one stores 0. Which button was pressed
            // is not stored: once the box is set, later calls return their caller's defaultAnswer.
            dontShow = c.Checked(IDC_NOTICE_DONT_SHOW) ? 1 : 0;
            WriteSettingInt(kPreferencesSection, preference_.c_str(), uint32_t(dontShow));
        } else if (id != IDCANCEL) {
            return false;
        }
        *end = id;
        return true;
    }

private:
    std::string message_, preference_;
};

// ---- Apply Autosound -----------------------------------------------------------------------------

// ATTR_SOUNDS_USED: uint16 count at +4, then the object's sound numbers as
// uint16 from +6.
enum : int32_t {
    SOUNDLIST_COUNT = 4,
    // Equal to SOUNDLIST_COUNT on purpose, since entries count from 1: entry 1 lies at 4 + 2 = 6,
    // directly behind the count.
    SOUNDLIST_BEFORE_FIRST = 4,  // entry k (from 1) at this + 2 k
};
constexpr uint32_t kAccessNoChanges = 0x04;  // gChunkAccessFlags[0]: the world may not be changed
constexpr const char* kNoAutosounds = "<none>";

// Stands in until a query is installed, so gAltKeyQuery is never null and can be called without a
// test.
bool NoAltQuery() { return false; }
AltKeyQuery gAltKeyQuery = NoAltQuery;

// The text of a name record (from +6 up to its NUL, its end or 32 characters); "" for none.
std::string NameOfRecord(const uint8_t* record) {
    if (!record) return {};
    // The length field covers the whole record, so the name's offset is taken off. A length of 14
    // leaves 14 - 6 = 8 bytes for the name; a length of 4 gives -2, clamped to 0, and an empty
    // name.
    const int32_t room = std::clamp<int32_t>(LoadU16(record, T_SHAPENAME::kLength) - T_SHAPENAME::kName, 0,
                                             T_SHAPENAME::kNameSize);
    const char* name = reinterpret_cast<const char*>(record + T_SHAPENAME::kName);
    // The name may fill its room without a closing NUL, so the search for one stops at the room's
    // end.
    return std::string(name, strnlen(name, size_t(room)));
}

// The name of sound `number` in the sound chunk's name table; "" without one.
std::string SoundName(int32_t number) {
    // The range test also catches the -1 that AutosoundRows passes for a sound index of 0. The
    // size test comes before the name table's offset is read from the chunk header.
    if (number < 0 || number > 0xFFFF || !gSoundBlock || gSoundBlockUsed < kShapeChunkHeader) return {};
    const int32_t at = LoadI32(gSoundBlock, kShapeNameTableField);
    // The offset counts from the start of the block and must fall inside its used part; 0 or less
    // means there is no table.
    if (at <= 0 || at >= gSoundBlockUsed) return {};
    return NameOfRecord(FindNumberedRecord(uint32_t(number), NAME_KIND_SOUND, gSoundBlock + at));
}

// The list rows for the object's autosounds: "<i>  <sound name>" from 1,
// the sound index taken through the object's sound list when it holds it.
std::vector<std::string> AutosoundRows(const uint8_t* header) {
    std::vector<std::string> rows;
    if (!header) return rows;
    const uint32_t object = uint32_t(LoadI16(header, OBJ_NUMBER));
    const uint8_t* record = GetObjectAttr(object, ATTR_AUTOSOUNDS);
    if (!record) return rows;
    // May be null: the autosound's own index is then used as it stands.
    const uint8_t* used = GetObjectAttr(object, ATTR_SOUNDS_USED);
    const int32_t length = LoadU16(record, ATTRHEAD_LENGTH);
    const int32_t count = LoadI16(record, ATTRREC_COUNT);
    // The count is signed, so a negative one yields no rows.
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = ATTRREC_ENTRIES + kAutosoundEntrySize * i + AUTOSND_SOUND;
        if (at + 2 > length) break;  // a count beyond the record's bytes lists what is there
        int32_t index = LoadI16(record, size_t(at));
        // Sound indexes count from 1, while the object's list holds sound numbers from 0. With a
        // list of 7 and 12, index 2 reads offset 4 + 4 = 8, finds 12 and becomes 13, which the row
        // below turns back into sound 12. An index outside the list, or past its record's bytes,
        // is kept as a sound number plus 1.
        if (used && index >= 1 && index <= LoadU16(used, SOUNDLIST_COUNT) &&
            SOUNDLIST_BEFORE_FIRST + 2 * index + 2 <= LoadU16(used, ATTRHEAD_LENGTH))
            index = LoadU16(used, size_t(SOUNDLIST_BEFORE_FIRST + 2 * index)) + 1;
        char number[16];
        std::snprintf(number, sizeof number, "%d  ", i + 1);
        // A sound without a name still gets its numbered row, so row i stays autosound i, which
        // the stored choice depends on.
        rows.push_back(number + SoundName(index - 1));
    }
    return rows;
}

// The answers live in the gAutosound globals, so each opening starts from the last accepted ones,
// and a drop that shows no window can use them too.
class ApplyAutosoundDialog : public DialogModel {
public:
    const char* ClassName() const override { return "CApplyAutosoundDlg"; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::PersistentDialog; }
    void OnInit(DialogControls& c) override {
        std::string name;
        if (gSelectedObject)
            name = NameOfRecord(FindObjectRecord(uint32_t(LoadI16(gSelectedObject, OBJ_NUMBER)), NAME_KIND_OBJECT));
        c.SetText(IDC_AUTOSOUND_CHILDREN, "Apply to all &children of '" + name + "'");
        c.SetCheck(IDC_AUTOSOUND_CHILDREN, gAutosoundApplyToChildren != 0);
        c.SetCheck(IDC_AUTOSOUND_EDIT, gAutosoundEditAfterDrop != 0);
        c.SetCheck(gAutosoundDropChoice == 0 ? IDC_AUTOSOUND_APPEND : IDC_AUTOSOUND_REPLACE, true);
        // Not inverted, unlike the box in Preferences: both use the same setting, but here a check
        // means that the dialog stays hidden unless Alt is held.
        c.SetCheck(IDC_AUTOSOUND_ALT_ONLY, ReadSettingInt(kPreferencesSection, kNoAutosoundsDlg, 0) != 0);
        const std::vector<std::string> rows = AutosoundRows(gSelectedObject);
        if (rows.empty()) {
            c.SetText(IDC_AUTOSOUND_LIST, kNoAutosounds);
            c.Enable(IDC_AUTOSOUND_LIST, false);
            // OK reads this list's row into gAutosoundChoice even while the list is disabled, so
            // the placeholder row is selected.
            c.SetListRow(IDC_AUTOSOUND_LIST, 0);
            return;
        }
        std::string text;
        // The newline goes between rows only; a trailing one would put an empty row in the list.
        for (const std::string& row : rows) text += (text.empty() ? "" : "\n") + row;
        c.SetText(IDC_AUTOSOUND_LIST, text);
        c.Enable(IDC_AUTOSOUND_LIST, true);
        // The remembered choice may come from an object with more autosounds. A choice of 5 with
        // three rows selects row 2, the last.
        c.SetListRow(IDC_AUTOSOUND_LIST, std::min(gAutosoundChoice, int32_t(rows.size()) - 1));
    }
    bool OnCommand(DialogControls& c, int32_t id, int32_t* end) override {
        if (id == IDOK) {
            gAutosoundApplyToChildren = c.Checked(IDC_AUTOSOUND_CHILDREN) ? 1 : 0;
            gAutosoundEditAfterDrop = c.Checked(IDC_AUTOSOUND_EDIT) ? 1 : 0;
            gAutosoundDropChoice = c.Checked(IDC_AUTOSOUND_APPEND) ? 0 : 1;
            gAutosoundChoice = c.ListRow(IDC_AUTOSOUND_LIST);
            WriteSettingInt(kPreferencesSection, kNoAutosoundsDlg, c.Checked(IDC_AUTOSOUND_ALT_ONLY) ? 1 : 0);
        } else if (id != IDCANCEL) {
            return false;
        }
        *end = id;
        return true;
    }
};

// ---- information boxes ----------------------------------------------------------------------------

class InformationDialog : public DialogModel {
public:
    InformationDialog(const char* className, std::string version) : className_(className), version_(std::move(version)) {}
    const char* ClassName() const override { return className_; }
    T_DIALOGBASE Base() const override { return T_DIALOGBASE::DialogWithHelp; }
    void OnInit(DialogControls& c) override {
        // Only the About template has this control; the other information boxes pass an empty
        // version and leave it alone.
        if (!version_.empty()) c.SetText(IDC_ABOUT_VERSION, version_);
    }
    bool OnCommand(DialogControls&, int32_t id, int32_t* end) override {
        // The "Close" button carries IDOK, and both ways of ending do the same.
        if (id != IDOK && id != IDCANCEL) return false;
        *end = id;
        return true;
    }

private:
    // Only the pointer is kept, so the text must outlive the dialog; the launchers pass string
    // literals.
    const char* className_;
    std::string version_;
};

}  // namespace

int32_t RunGettingStartedDialog(int32_t* choice) {
    *choice = START_BLANK;
    // The 0 returned here means that no window was shown, and *choice already holds the blank
    // world.
    if (ReadSettingInt(kPreferencesSection, kNoInitialDialog, 0) != 0) return 0;
    GettingStartedDialog dialog;
    int32_t result = RunModal(kGettingStartedTemplate, dialog);
    *choice = dialog.choice;
    return result;
}

// *path is written only after OK, so the caller's old value survives a Cancel or a missing runner.
bool RunSelectTemplateDialog(std::string* path) {
    SelectTemplateDialog dialog;
    if (RunModal(kSelectTemplateTemplate, dialog) != IDOK) return false;
    *path = dialog.chosen;
    return true;
}

int32_t RunPreferencesDialog() {
    PreferencesDialog dialog;
    return RunModal(kPreferencesTemplate, dialog);
}

int32_t RunNoticeDialog(const std::string& message, const char* preference, int32_t defaultAnswer, int32_t* dontShow) {
    NoticeDialog dialog(message, preference);
    // The constructor has already loaded the stored switch into dontShow.
    int32_t result = dialog.dontShow ? defaultAnswer : RunModal(kNoticeTemplate, dialog);
    // Read after the run, so it is the box's new value after Yes or No and the stored one after
    // Cancel.
    if (dontShow) *dontShow = dialog.dontShow;
    return result;
}

// Passing null restores the default, which keeps the pointer callable.
void SetAltKeyQuery(AltKeyQuery query) { gAltKeyQuery = query ? query : NoAltQuery; }
bool AltKeyHeld() { return gAltKeyQuery(); }

int32_t ApplyAutosound() {
    // Tested first, so a world that may not be changed gives 0 even when the dialog is switched
    // off, where the next line would answer 1.
    if (uint32_t(gChunkAccessFlags[0]) & kAccessNoChanges) return 0;
    // Alt is asked for only when the switch is set. The answer 1 without a window lets the drop go
    // ahead on the globals as they stand.
    if (ReadSettingInt(kPreferencesSection, kNoAutosoundsDlg, 0) != 0 && !gAltKeyQuery()) return 1;
    ApplyAutosoundDialog dialog;
    // Cancel and the -1 of a missing runner both become 0.
    return RunModal(kApplyAutosoundTemplate, dialog) == IDOK ? 1 : 0;
}

int32_t RunMoreVirtualDialog() {
    InformationDialog dialog("CMoreVirtual", "");
    return RunModal(kMoreVirtualTemplate, dialog);
}

std::string AboutVersionText() {
    // snprintf cuts longer text to this size; the present text takes about 100 characters.
    char text[160];
    // The minor number is padded to two digits, so a minor version of 5 would read as ".05" and
    // not ".5".
    std::snprintf(text, sizeof text, "Halvorcast 3D Fablewick Version %d.%02d (Build %04d)\n%s", kVersionMajor,
                  kVersionMinor, kVersionBuild, "Made by the Fablewick developers. All rights reserved.");
    return text;
}

int32_t RunMoveBarHelpDialog() {
    InformationDialog dialog("CDialog", "");
    return RunModal(kMoveBarHelpTemplate, dialog);
}

int32_t RunAboutBox() {
    InformationDialog dialog("CAboutDlg", AboutVersionText());
    return RunModal(kAboutTemplate, dialog);
}
