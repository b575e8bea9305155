// What the engine asks of the application shell. Declared once here and
// defined by a host: the Qt program (shell/) or the headless host
// (host/headless/) used by tests, tools and benchmarks. Plain C++ only.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Memory, alerts and the message pump -------------------------------------

// Engine blocks: the size rounded down to a multiple of 256, plus 256 bytes.
// Null when the size is negative or above 0x7FFFFEFF, or when the arena is full.
void* AllocMemory(int32_t size);
// A null block allocates; a negative size gives the old block back unchanged;
// null when the block cannot grow (the old block then stays valid).
void* ReallocMemory(void* block, int32_t size);
int32_t FreeMemory(void* block);

// Alert results.
constexpr uint32_t RESULT_OK = 0x58000001;
constexpr uint32_t RESULT_CANCEL = 0x58000002;
// The third answer: an alert's third button ("Continue", "&Discard",
// "&Leave"). Dialogues that give 0x58000003 a meaning of their own name it
// from this one: the pick lists' choice in the view (kPickInView,
// engine/dialogue/pick_lists.h) and the layers dialogue's Add
// (LAYERSRESULT_ADD, editors/world/world_layers.h).
constexpr uint32_t RESULT_THIRD = 0x58000003;

// Message types of an alert: information and warnings (questions among them)
// are captioned with the product title, errors (and any other number) with
// the error title.
enum AlertType : int32_t {
    ALERT_INFO = 1,
    ALERT_WARNING = 2,
    ALERT_ERROR = 3,
};
// Button kinds of an alert; any number outside 1..7 shows OK alone.
enum AlertButtons : int32_t {
    ALERT_BUTTONS_OK = 1,
    ALERT_BUTTONS_CANCEL = 2,
    ALERT_BUTTONS_OK_CANCEL = 3,  // 4 shows the same
    ALERT_BUTTONS_OK_CONTINUE_CANCEL = 5,
    ALERT_BUTTONS_SAVE_DISCARD_CANCEL = 6,
    ALERT_BUTTONS_REMAP_LEAVE_CANCEL = 7,
};

// Modal alert of an AlertType with AlertButtons; scripts and device libraries
// may pass any number. A call while an alert is open answers Cancel at once.
uint32_t AlertBox(const char* text, int32_t messageType, int32_t buttonKind);

// Handles waiting messages once: 0 after a quit request, else 1.
int32_t PumpMessages();
// The same, and when nothing waited, sleeps until input comes, an engine
// timer is due or a second has passed, handling what came: 0 after a quit
// request, else 1. For loops that wait for the user's next press, so that
// they do not spin meanwhile.
int32_t WaitMessages();
// A command the user chose (a menu item, a tool button, a menu's key) waits
// for the current mode's next step: 1, else 0.
int32_t CommandWaiting();

// The unrecoverable-error box: shown with no owner, OK only.
void ShowFatalMessage(const char* caption, const char* text);

// ---- Settings and files ------------------------------------------------------

// Reads value `name` of `section` from the program's settings (current user,
// then the machine); copies `def` when both lack it. `iniName` is not read.
void ReadSettingString(const char* section, const char* name, const char* def, char* out,
                       int32_t size, const char* iniName);
// Finds a file: 1 with out = its path as the file system reports it (its
// short form when that does not fit), else 0 with out = the long path of a
// short form, or the name unchanged. `out` holds at least 260 characters.
int32_t LocateFile(const char* name, char* out);
// The form of an existing path that fits `size` bytes: the canonical path,
// or the short form of a long one that resolves back to it for the rest of
// the run (a member of a ".KMX\" or ".VCA\" container keeps its member
// name); 0 when nothing exists there or no form fits.
int32_t LocateFileShort(const char* path, char* out, int32_t size);
// Creates the file empty when missing, then as LocateFileShort; 1 or 0.
int32_t LocateFileCreate(const char* path, char* out, int32_t size);
void AddToRecentFiles(const char* path);

extern char gQueuedFileName[260];
extern int32_t gFileNameQueued;

// The engine's file selector asks the shell for a file name. `save` is non-zero
// for a save dialog; `filters` holds "description|pattern" pairs separated by
// '\n'. Returns 1 with the chosen path in out (size bytes), 0 on cancel.
int32_t ShellChooseFile(const char* title, const char* folder, const char* defName,
                        const char* filters, int32_t save, char* out, int32_t size);

// ---- Windows and frame --------------------------------------------------------

extern char gShellUserName[64];
extern char gShellCompanyName[64];
extern uintptr_t gViewWnd;
extern uintptr_t gViewWndCopy;
extern uintptr_t gMainFrameWnd;
extern int32_t gBackgroundPalette;
extern uint32_t gModeCode;          // the current mode code (0x4D000001 .. 0x4D00000A)
extern uint32_t gPreviousModeCode;  // the mode code current before the last editor switch
extern uint32_t gSkipViewStep;

void SetSplashText(const char* text);
int32_t NoteLoadedWorldStamp(const char* path, const void* stamp, int32_t permission);
void SetFrameButtonStates(const int16_t values[100]);
int16_t SelectEditorButton(int16_t index);
// Fills the frame's function-bar captions from the titles of the named engine
// menu: non-zero when they were replaced.
int32_t MenuCaptionsFromDialogue(const char* menuName);
uint32_t MenuIdForEngineCommand(uint32_t code);
void RefreshViewLayout();
void RefreshMoveBar();
void MoveBarUpdate();
void HideWindowFrame();
void ToggleInterlace();
void CursorFromSprite(void* pointerRecord, int32_t image);
// The image editor hides the view's pointer while a tool's cross hair stands
// for it (non-zero), and shows it again (0).
void HideViewPointer(int32_t hidden);
void SetDocumentTitle(const char* pathOrUntitled);
void DoWaitCursor(int32_t start);

// ---- Dialogs of the shell ----------------------------------------------------

// Asked before a dialogue is drawn in the world: 1 when the shell served the
// named dialogue itself, with its result in *result. The empty (or null) name
// is a mode's poll: 1 with a command code the shell stored for that mode's
// step (handed out once), 0 when there is none.
int32_t MfcDialogueForName(const char* name, int32_t* result);

void PrinterSetup();
// Prints the current view (the view window's print command) and returns when
// the print job is done or was cancelled.
void RequestPrint();
// The device set-up sheet on page 0 to 10; any other page: its last page.
void RunDeviceSetup(int32_t page);
void RunAboutDialog();
// The typed password (valid until the next call) or null on cancel.
const char* AskWorldPassword();
// Runs the new-password dialog; on OK stores the text (null when empty) in
// *textOut and returns 1; 0 on cancel.
int32_t SetWorldPassword(const char** textOut);
// Tidy World's dialog: the three kinds to remove (1 each when checked) and 1
// on OK; 0 on Cancel.
int32_t RunTidyWorldDialog(int32_t* sounds, int32_t* textures, int32_t* shapes);
// The script single-shot options (a preference): bit 0 runs the drag
// object's programs once after its properties were stored, bit 1 runs a
// loaded clip art's programs once.
int32_t KplSingleShotOptions();
// The Properties dialog of an object (after an insertion when `afterDrop`),
// or the message that it has none, as the preferences ask.
void ShowObjectProperties(int16_t object, int32_t afterDrop);
// The one-time hint after the first insertion; 0 when nothing was shown.
int32_t ShowDragDropHint();
// The user's own clip-art folder (the Warehouse's "My Objects"), "" when unknown.
const char* UserClipArtFolder();
const char* OpenWorldListDialog(void* unused);
void NewWorldFromList();
// The Getting Started dialog the first entry to the world editor offers
// (nothing when the program was started with a world or the user switched
// it off); its choice is posted as a command.
void ShowGettingStarted();

// ---- Clip-art buffer and resource windows --------------------------------------

void LoadVcaClipboard(const char* path, int32_t length);
void FreeVcaClipboard();
int32_t LoadSaveVcaThumbnail(const char* path);
void RefreshSoundsWindow();
void RefreshTexturesWindow();
void RefreshShapesWindow();

// ---- Browser link streams ------------------------------------------------------

// Documents read by URL through the link library. Without a browser (the
// program stands alone) the link opens a local file named by a path or a
// "file:" URL, for reading whatever the mode says; any other URL opens
// nothing. The handle is the link's own: only these operations take it.
// The stream, or null.
void* LinkOpenStream(const char* urlOrPath, const char* mode);
// 0 when the stream was closed (the handle is then gone), else non-zero.
int32_t LinkCloseStream(void* stream);
// Reads up to `count` items of `size` bytes into `buffer`: the items read.
int32_t LinkReadStream(void* buffer, int32_t size, int32_t count, void* stream);
// The next character (0..255), -1 at the end.
int32_t LinkStreamOp6(void* stream);

// ---- Shared page ------------------------------------------------------------------

// The 4096-byte page the shell shares with other programs (1024 int32 words,
// lying on the engine arena's mapped page); null when not mapped.
int32_t* SharedPage();

// The shell's empty handler: returns at once.
int32_t ShellEmptyHandler();
