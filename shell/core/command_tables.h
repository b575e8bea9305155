// The shell's menus, tool bars and accelerators as data: the command ids are
// the program's, the captions, prompts and pictures are ours.
//
// Menu resources: the frame's menu 128 (the document template's menu, shown
// in the Beholder mode), the viewer menu 166 that a world can ask for, and
// the engine menus "MENU_LUMISET_EDITOR" of browser-style viewing and
// "MENU_W_MAIN" of the world editor. Every menu
// the engine puts up has "&Settings" > "&Display Mode" with the item "Dummy"
// (33394), which is replaced by the display modes when the menu is shown.
//
// Tool bars: one table per tool bar id (174, 165, 168, 167, 429, 472). A
// placeholder is a slot that an embedded control covers (the spin control,
// 33454; the colour swatch, 33340 to 33343; the large Undo button, 57643).
//
// Accelerator table 128: F1 (help for the current task) and Shift+F1 (What's
// This help).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// ---- command ids ------------------------------------------------------------------------------------
enum : uint32_t {
    // framework commands
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    // the view's link popup (menu 164)
    ID_LINK_OPEN = 32914,
    ID_LINK_OPEN_NEW_WINDOW = 32915,
    ID_LINK_COPY_LOCATION = 32912,
    ID_FILE_MRU_FIRST = 57616,  // 57616 to 57631
    ID_FILE_MRU_LAST = 57631,
    ID_EDIT_UNDO = 57643,
    ID_EDIT_REDO = 57644,  // shows the desktop's Redo key (the frame adds it)
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
    ID_HELP_INDEX = 57666,
    ID_HELP_FINDER = 57667,
    ID_HELP_USING = 57668,
    ID_CONTEXT_HELP = 57669,
    ID_HELP = 57670,
    ID_DEFAULT_HELP = 57671,
    // file
    ID_FILE_SAVE_AS = 32872,
    ID_SET_PASSWORD = 32844,
    ID_WORLD_INFORMATION = 32882,
    ID_LOAD_SELECTION = 32858,
    ID_SAVE_SELECTION = 32874,
    // view
    ID_VIEWPOINTS = 33294,
    ID_SELECT_VIEWPOINT = 33107,
    ID_RESET_WORLD = 33102,
    ID_ZOOM_IN = 33146,
    ID_ZOOM_OUT = 33147,
    ID_LEVEL = 33093,
    ID_VIEW_TOOLBAR = 33325,
    ID_VIEW_EDITOR_TOOLBAR = 33346,
    ID_VIEW_MOVE_BAR = 33095,
    ID_VIEW_FUNCTION_BAR = 33089,
    ID_HIDE_WINDOW_FRAME = 33004,
    ID_VIEW_WAREHOUSE = 33367,
    ID_VIEW_SOUNDS = 33422,
    ID_VIEW_TEXTURES = 33423,
    ID_VIEW_SHAPES = 33440,
    // settings
    ID_DISPLAY_MODE_DUMMY = 33394,
    ID_DISPLAY_OPTIONS = 32998,
    ID_FRAME_RATES = 33328,
    ID_INTERLACE_DISPLAY = 33006,
    ID_USE_SYSTEM_PALETTE = 33000,
    ID_INCREASE_RESOLUTION = 33290,
    ID_DECREASE_RESOLUTION = 33291,
    ID_INCREASE_TEXTURE_DETAIL = 33292,
    ID_DECREASE_TEXTURE_DETAIL = 33293,
    ID_MOVEMENT_STEP_SIZE = 33010,
    ID_ANGULAR_STEP_SIZE = 33030,
    ID_DEVICE_SETUP = 33027,
    ID_PROPORTIONAL_SETUP = 33020,
    ID_RESET_PROPORTIONAL = 33025,
    ID_HIGH_PRIORITY = 32980,
    ID_NORMAL_PRIORITY = 32981,
    ID_PREFERENCES = 33365,
    // modes
    ID_MODE_BEHOLDER = 32812,
    ID_MODE_BROWSER = 33323,
    ID_MODE_WORLD = 32813,
    ID_MODE_SHAPE = 32810,
    ID_MODE_IMAGE = 32809,
    ID_MODE_SOUND = 32811,
    ID_MODE_KEYS = 33166,
    ID_MODE_LAYOUT = 33170,
    ID_MODE_RESOURCE = 33171,
    // help
    ID_REFERENCE_BOOKS = 33151,
    ID_TUTORIALS = 33392,
    ID_SHARED_WORLDS_PAGE = 33284,
    ID_MORE_VIRTUAL = 32889,
    // world editor
    ID_OBJECT_DRAGGING = 33427,
    ID_MANIPULATE_TEXTURES = 33428,
    ID_DRAG_CHILDREN = 33448,
    ID_GRID_ON = 33001,
    ID_GRID_SNAP = 33003,
    ID_PLAY = 33015,
    ID_VIEW_PLAN = 33101,
    ID_VIEW_NORTH = 33096,
    ID_VIEW_SOUTH = 33114,
    ID_VIEW_EAST = 33085,
    ID_VIEW_WEST = 33141,
    ID_VIEW_UNDERSIDE = 33118,
    ID_VIEW_PERSPECTIVE = 33100,
    ID_SHOW_ALL_OBJECTS = 33108,
    ID_SHOW_SELECTED_OBJECTS = 33112,
    ID_SHOW_OVERLAPPING_OBJECTS = 33111,
    ID_SHOW_GROUP_OBJECTS = 33110,
    // world editor menu (MENU_W_MAIN): file
    ID_EDITOR_PRINT = 32870,
    ID_EDITOR_PRINT_SETUP = 32871,
    ID_EDITOR_FILE_OPERATIONS = 32846,
    ID_EDITOR_SUMMARY_INFO = 32886,
    ID_EDITOR_EXIT = 32845,
    ID_WORLD_LOAD_CHUNK = 32884,
    ID_WORLD_SAVE_CHUNK_AS = 32885,
    ID_WORLD_NEW_CHUNK = 32883,
    ID_OPEN_PALETTE_FILE = 32865,
    ID_OPEN_MESSAGES_FILE = 32864,
    ID_OPEN_APPLICATION_FILE = 33274,
    ID_SAVE_PALETTE_FILE_AS = 32868,
    ID_SAVE_MESSAGES_FILE_AS = 32867,
    ID_SAVE_FONT_FILE = 32866,
    ID_SAVE_PREFERENCES_AS = 32869,
    ID_CLEAR_PALETTE_FILE = 32861,
    ID_CLEAR_MESSAGES_FILE = 32860,
    ID_CLEAR_APPLICATIONS = 32859,
    ID_IMPORT_VRML = 33414,
    ID_IMPORT_DXF = 33460,
    ID_EXPORT_VRML = 33393,
    ID_IMPORT_EXPORT_TEXTURES = 32856,  // the texture and sound import/export windows
    ID_IMPORT_EXPORT_SOUNDS = 32855,
    // world editor menu: edit
    ID_CUT_OBJECT = 33434,
    ID_COPY_OBJECT = 33435,
    ID_PASTE_OBJECT = 33436,
    ID_CLEAR_SELECTION = 33437,
    ID_CUT_ATTRIBUTES = 32816,
    ID_COPY_ATTRIBUTES = 32815,
    ID_ADD_ATTRIBUTES = 32814,
    ID_PASTE_ATTRIBUTES = 32817,
    ID_PASTE_AGAIN = 32818,
    ID_VIEW_ATTRIBUTE_CLIPBOARD = 32819,
    ID_PASTE_TO_MULTIPLE = 33441,
    ID_TIDY_WORLD = 33424,
    ID_EDIT_WORLD_SCRIPT = 32832,
    ID_EDIT_PALETTE_SCRIPT = 32829,
    ID_EDIT_MESSAGES_SCRIPT = 32828,
    ID_EDIT_CONFIGURATION_SCRIPT = 32827,
    ID_EDIT_PREFERENCES_SCRIPT = 32830,
    // world editor menu: object
    ID_CREATE_OBJECT = 32919,
    ID_DUPLICATE_OBJECT = 32925,
    ID_DUPLICATE_REPLACEMENT = 32926,
    ID_CLONE_OBJECT = 32918,
    ID_DELETE_OBJECT = 32924,
    ID_RENAME_OBJECT = 32934,
    ID_SELECT_BY_NAME = 32935,
    ID_SELECT_PARENT = 32938,
    ID_SELECT_CHILD = 32936,
    ID_SELECT_NEXT_SIBLING = 32937,
    ID_SELECT_PREVIOUS_SIBLING = 32939,
    ID_GROUP_ENCLOSED = 32928,
    ID_ADOPT_NEW_CHILD = 32917,
    ID_UNGROUP_CHILDREN = 32947,
    ID_EXCLUDE_CHILDREN = 32933,
    ID_EXCLUDE_FROM_PARENT = 33443,
    ID_TOP_LEVEL_OBJECT = 33444,
    ID_SELECT_NEW_PARENT = 33445,
    ID_INCLUDE_IN_ENCLOSING = 33446,
    ID_WRAP_CHILDREN = 33447,
    ID_OBJECT_FLAGS = 32927,
    ID_POSITION_AND_SIZE = 32975,
    ID_SELECT_AND_DRAG = 32978,
    ID_PLACE_CURRENT = 32974,
    ID_ROTATE_OBJECT = 32976,
    ID_LINK = 33327,
    ID_PROPERTIES = 33350,
    ID_DEFINE_PROPERTIES = 33450,
    // world editor menu: attributes (each edits one attribute record)
    ID_STANDARD_ATTRIBUTES = 32979,
    ID_CURRENT_COLOURS = 32778,
    ID_INITIAL_COLOURS = 32782,
    ID_ROTATIONS = 32977,
    ID_DISTANCE_INSTANCE = 32780,
    ID_ANGULAR_VELOCITY = 32967,
    ID_PROGRAM = 32986,
    ID_ANIMATIONS = 32970,
    ID_LOCAL_TRIGGER_PROGRAM = 32988,
    ID_GLOBAL_TRIGGER_PROGRAM = 32987,
    ID_ANIMATED_COLOURS = 32776,
    ID_EDIT_ATTACHMENTS = 32942,
    ID_TEXT_ATTRIBUTE = 32946,
    ID_LIGHT_SOURCE = 32784,
    ID_INITIAL_SIZE = 32969,
    ID_BENDING = 32971,
    ID_SHOOTING_POINTS = 33461,
    ID_SPEECH_BUBBLE = 32945,
    ID_COLLISION_CUBOIDS = 32972,
    ID_INITIAL_POSITION = 32968,
    ID_DYNAMICS = 32973,
    ID_LIT_COLOURS = 32785,
    ID_INITIAL_LIT_COLOURS = 32783,
    ID_FACET_TEXTURES = 32789,
    ID_SORTING_CUBOID = 32941,
    ID_TEXTURES_USED = 32790,
    ID_SOUNDS_USED = 32943,
    ID_AUTOSOUNDS = 33415,
    ID_ADD_ATTACHMENTS = 32940,
    ID_APPLY_TEXTURE = 33384,
    ID_TEXTURE_COORDINATES = 33442,
    // world editor menu: world (colours, lighting and the environment)
    ID_SHAPE_TYPE = 32788,
    ID_REMAP_COLOURS = 32787,
    ID_COLOUR_FACETS = 32777,
    ID_FLIP_FACETS = 32781,
    ID_OBJECT_LIGHTING = 32786,
    ID_AMBIENT_LIGHT = 32775,
    ID_FOG = 33349,
    ID_DISTANCE_EDITOR = 32779,
    ID_WORLD_VIEWPOINTS = 33317,
    ID_HORIZON = 33005,
    ID_WORLD_PALETTE = 33014,
    ID_SYSTEM_COLOURS = 33029,
    ID_EDIT_LAYERS = 33087,
    // world editor menu: view and options
    ID_LOOK_AT_OBJECT = 33094,
    ID_GRID_SETTINGS = 33002,
    ID_PLAY_OPTIONS = 33016,
    ID_SINGLE_SHOT_OPTIONS = 33449,
    ID_LOAD_BACKDROP = 33007,
    ID_MOVE_BACKDROP = 33009,
    ID_CLEAR_BACKDROP = 32992,
    ID_DEBUG_OPTIONS = 32983,
    ID_SCRIPT_DEBUGGER = 32989,
    ID_DECOMPILE_NAMES = 32984,
    ID_DECOMPILE_NUMBERS = 32985,
    // shape editor
    ID_SHOW_ALL_POINTS = 33109,
    ID_SHOW_SELECTED_POINTS = 33113,
    ID_ORTHOGONAL_SUB_VIEWS = 33098,
    // the shape tool bar's step buttons: the selected points move by a step
    ID_POINTS_MINUS_X = 32961,
    ID_POINTS_PLUS_X = 32962,
    ID_POINTS_MINUS_Y = 32963,
    ID_POINTS_PLUS_Y = 32964,
    ID_POINTS_MINUS_Z = 32965,
    ID_POINTS_PLUS_Z = 32966,
    // image editor
    ID_IMAGE_DRAW = 33073,
    ID_IMAGE_LINE = 33076,
    ID_IMAGE_RECTANGLE = 33078,
    ID_IMAGE_CIRCLE = 33071,
    ID_IMAGE_FILL = 33074,
    ID_IMAGE_SPRAY_CAN = 33079,
    ID_IMAGE_CUT_BRUSH = 32803,
    // image editor menu (MENU_P_MAIN): image file, images, view
    ID_IMAGE_FILE_OPEN = 32848,
    ID_IMAGE_FILE_SAVE_AS = 32849,
    ID_IMAGE_FILE_NEW = 32847,
    ID_IMAGE_IMPORT_PICTURE = 32852,
    ID_IMAGE_EXPORT_PICTURE = 32854,
    ID_IMAGE_SELECT = 32902,
    ID_IMAGE_PREVIOUS = 32899,
    ID_IMAGE_NEXT = 32898,
    ID_IMAGE_CREATE = 32893,
    ID_IMAGE_DUPLICATE = 32896,
    ID_IMAGE_COPY_FROM = 32892,
    ID_IMAGE_RENAME = 32900,
    ID_IMAGE_DELETE = 32895,
    ID_IMAGE_CLEAR = 32891,
    ID_IMAGE_RESCALE = 32901,
    ID_IMAGE_CROP = 32894,
    ID_IMAGE_HOT_SPOT = 32897,
    ID_IMAGE_TOGGLE_SAVE_FLAG = 32903,
    ID_IMAGE_REMAP = 32908,
    ID_IMAGE_REMAP_ALL = 33023,
    ID_IMAGE_MAGNIFY_WINDOW = 33008,
    ID_IMAGE_CHANGE_MAGNIFICATION = 32991,
    ID_IMAGE_VIEW_WHOLE_IMAGE = 33031,
    // sound editor (MENU_N_MAIN)
    ID_WAVE_EDIT = 33032,
    ID_SOUND_FILE_OPEN = 32880,
    ID_SOUND_FILE_SAVE_AS = 32881,
    ID_SOUND_FILE_NEW = 32879,
    ID_SOUND_IMPORT = 32853,
    ID_SOUND_CUT = 57635,
    ID_SOUND_COPY = 57634,
    ID_SOUND_PASTE = 57637,
    ID_SOUND_PASTE_ADD = 32821,
    ID_SOUND_PASTE_MERGE = 32822,
    ID_SOUND_SELECT = 33069,
    ID_SOUND_PREVIOUS = 33064,
    ID_SOUND_NEXT = 33062,
    ID_SOUND_CREATE = 33059,
    ID_SOUND_DUPLICATE = 33061,
    ID_SOUND_DELETE = 33060,
    ID_SOUND_RENAME = 33066,
    ID_SOUND_SAMPLE_PITCH = 33068,
    ID_SOUND_RESAMPLE = 33067,
    ID_SOUND_STOP = 33070,
    ID_SOUND_PLAY = 33063,
    ID_SOUND_RECORD = 33065,
    ID_SOUND_SELECT_ALL = 32801,
    ID_SOUND_HIDE_BLOCK = 32798,
    ID_SOUND_DELETE_BLOCK = 32792,
    ID_SOUND_RESCALE = 32799,
    ID_SOUND_REVERSE = 32800,
    ID_SOUND_CROP = 32791,
    ID_SOUND_FADE_IN = 32793,
    ID_SOUND_FADE_OUT = 32794,
    ID_SOUND_LOW_PASS = 32797,
    ID_SOUND_HIGH_PASS = 32796,
    ID_SOUND_BAND_PASS = 32795,
    ID_SOUND_ZOOM_IN = 33321,
    ID_SOUND_ZOOM_OUT = 33322,
    ID_SOUND_FAST_FORWARD = 33088,
    ID_SOUND_REWIND = 33106,
    ID_SOUND_PLAY_PITCH = 33017,
    // resource editor
    ID_TAB_NUMBERS = 33242,
    // resource editor menu (MENU_E_MAIN): resource file, dialogues, controls, selection, arrangement
    ID_RES_OPEN = 33193,
    ID_RES_SAVE_AS = 33194,
    ID_RES_NEW = 33195,
    ID_RES_EDIT_AS_SCRIPT = 33283,
    ID_RES_SELECT_DIALOG = 33199,
    ID_RES_PREVIOUS_DIALOG = 33200,
    ID_RES_NEXT_DIALOG = 33201,
    ID_RES_CREATE_DIALOG = 33202,
    ID_RES_DUPLICATE_DIALOG = 33203,
    ID_RES_DELETE_DIALOG = 33204,
    ID_RES_RENAME_DIALOG = 33205,
    ID_RES_SELECT_PARENT = 33206,
    ID_RES_SELECT_FIRST_CHILD = 33207,
    ID_RES_SELECT_NEXT_SIBLING = 33208,
    ID_RES_SELECT_PREVIOUS_SIBLING = 33209,
    ID_RES_SELECT_NEXT_TAB = 33210,
    ID_RES_SELECT_PREVIOUS_TAB = 33211,
    ID_RES_SELECT_ALL = 33212,
    ID_RES_SELECT_PREVIOUS_CONTROL = 33213,
    ID_RES_SELECT_NEXT_CONTROL = 33214,
    ID_RES_CREATE_CONTROL = 33215,
    ID_RES_DUPLICATE_CONTROL = 33216,
    ID_RES_DELETE_CONTROL = 33217,
    ID_RES_EDIT_CONTROL = 33218,
    ID_RES_FLAGS = 33219,
    ID_RES_SEND_TO_BACK = 33220,
    ID_RES_BRING_TO_FRONT = 33221,
    ID_RES_GROUP = 33222,
    ID_RES_UNGROUP = 33223,
    ID_RES_MAKE_CHILDREN = 33224,
    ID_RES_SET_TAB_LIST = 33225,
    ID_RES_ADD_TO_TAB_LIST = 33226,
    ID_RES_FOCUS_KEY = 33227,
    ID_RES_REDRAW_PARENT = 33228,
    ID_RES_STANDARDIZE = 33229,
    ID_RES_FLUSH_LEFT = 33230,
    ID_RES_FLUSH_RIGHT = 33231,
    ID_RES_FLUSH_TOP = 33232,
    ID_RES_FLUSH_BOTTOM = 33233,
    ID_RES_COMPRESS_HORIZONTALLY = 33234,
    ID_RES_COMPRESS_VERTICALLY = 33235,
    ID_RES_SPACE_HORIZONTAL = 33236,
    ID_RES_SPACE_VERTICALLY = 33237,
    ID_RES_SAME_WIDTH = 33238,
    ID_RES_SAME_HEIGHT = 33239,
    ID_RES_CENTER_BENEATH = 33240,
    ID_RES_CENTER_ALONGSIDE = 33241,
    // layout editor menu (MENU_L_MAIN): configuration file, elements, pictures, view
    ID_LAYOUT_OPEN = 33247,
    ID_LAYOUT_SAVE_AS = 33248,
    ID_LAYOUT_NEW = 33249,
    ID_LAYOUT_SELECT_BY_NAME = 33254,
    ID_LAYOUT_CLEAR_SELECTION = 33255,
    ID_LAYOUT_NEW_SCREEN_LAYOUT = 33256,
    ID_LAYOUT_NEW_WINDOW = 33257,
    ID_LAYOUT_NEW_TEXTURE_WINDOW = 33258,
    ID_LAYOUT_NEW_ICON = 33259,
    ID_LAYOUT_NEW_INSTRUMENT = 33260,
    ID_LAYOUT_DUPLICATE = 33261,
    ID_LAYOUT_DELETE = 33262,
    ID_LAYOUT_EDIT = 33263,
    ID_LAYOUT_MAIN_MENU = 33264,
    ID_LAYOUT_STATUS_MENU = 33265,
    ID_LAYOUT_SHOW_WINDOWS = 33266,
    ID_LAYOUT_SHOW_ICONS = 33267,
    ID_LAYOUT_SHOW_INSTRUMENTS = 33268,
    ID_LAYOUT_LOAD_LAYOUT_PICTURE = 33330,
    ID_LAYOUT_LOAD_WINDOW_PICTURE = 33331,
    ID_LAYOUT_UNLOAD_LAYOUT_PICTURE = 33332,
    ID_LAYOUT_UNLOAD_WINDOW_PICTURE = 33333,
    // keyboard editor menu (MENU_K_MAIN): the pages (key tables), the filters, storing in the preferences
    ID_KEYS_PAGE_VIEWER = 33176,
    ID_KEYS_PAGE_WORLD = 33177,
    ID_KEYS_PAGE_SHAPE = 33178,
    ID_KEYS_PAGE_IMAGE = 33179,
    ID_KEYS_PAGE_LAYOUT = 33180,
    ID_KEYS_PAGE_SOUND = 33181,
    ID_KEYS_PAGE_KEYBOARD = 33182,
    ID_KEYS_PAGE_SPARE = 33183,
    ID_KEYS_SHOW_PLAIN = 33184,
    ID_KEYS_SHOW_SHIFT = 33185,
    ID_KEYS_SHOW_CTRL = 33186,
    ID_KEYS_STORE_IN_PREFERENCES = 33187,
    // placeholders of embedded controls
    ID_SPIN_PLACEHOLDER = 33454,
    ID_SWATCH_FIRST = 33340,  // 33340 to 33343
    ID_SWATCH_LAST = 33343,
    // the ten viewpoint commands, for viewpoints 1 to 10
    ID_VIEWPOINT_1 = 33119,
    ID_VIEWPOINT_10 = 33120,
    // shape editor menu (MENU_S_MAIN): shape file, shapes, points, facets, view, settings
    ID_SHAPE_OPEN = 32877,
    ID_SHAPE_SAVE_AS = 32878,
    ID_SHAPE_NEW = 32876,
    ID_SHAPE_DISCARD_CHANGES = 32820,
    ID_SHAPE_PURGE_UNUSED_SHAPES = 32826,
    ID_SHAPE_EDIT_SHAPE_FILE_AS_SCRIPT = 32831,
    ID_SHAPE_SELECT = 33044,
    ID_SHAPE_NEXT = 33040,
    ID_SHAPE_PREVIOUS = 33041,
    ID_SHAPE_CREATE = 33035,
    ID_SHAPE_DUPLICATE = 33037,
    ID_SHAPE_DELETE = 33036,
    ID_SHAPE_RENAME = 33043,
    ID_SHAPE_SIZE = 33045,
    ID_SHAPE_WRAP_BOUNDING_CUBE = 33058,
    ID_SHAPE_REFLECT_X = 33046,
    ID_SHAPE_REFLECT_Y = 33049,
    ID_SHAPE_REFLECT_Z = 33051,
    ID_SHAPE_REFLECT_X_TO_Y = 33047,
    ID_SHAPE_REFLECT_X_TO_Z = 33048,
    ID_SHAPE_REFLECT_Y_TO_Z = 33050,
    ID_SHAPE_ROTATE_X_PLUS = 33052,
    ID_SHAPE_ROTATE_X_MINUS = 33053,
    ID_SHAPE_ROTATE_Y_PLUS = 33054,
    ID_SHAPE_ROTATE_Y_MINUS = 33055,
    ID_SHAPE_ROTATE_Z_PLUS = 33056,
    ID_SHAPE_ROTATE_Z_MINUS = 33057,
    ID_SHAPE_ANIMATION = 33034,
    ID_SHAPE_ANIMATED_COLORS = 33033,
    ID_SHAPE_NORMALS = 33326,
    ID_SHAPE_EDIT_TEXT = 33039,
    ID_SHAPE_EDIT_KPL = 33038,
    ID_SHAPE_REBUILD_FROM_KPL = 33042,
    ID_SHAPE_VERIFY_CURRENT = 33420,
    ID_SHAPE_VERIFY_ALL = 33421,
    ID_SHAPE_CREATE_RELATIVE_POINT = 32950,
    ID_SHAPE_CREATE_GEOMETRIC_POINT = 32949,
    ID_SHAPE_DELETE_POINTS = 32951,
    ID_SHAPE_PURGE_UNUSED_POINTS = 32958,
    ID_SHAPE_POINT_POSITION = 32957,
    ID_SHAPE_DRAG_POINTS = 32952,
    ID_SHAPE_STATIC_TO_DYNAMIC = 32960,
    ID_SHAPE_DYNAMIC_TO_STATIC = 32953,
    ID_SHAPE_GEOMETRIC_TO_RELATIVE = 32955,
    ID_SHAPE_FLIP_GEOMETRIC = 32954,
    ID_SHAPE_REORDER_POINTS = 32959,
    ID_SHAPE_COPY_GEOMETRIC_NETWORK = 32948,
    ID_SHAPE_PASTE_GEOMETRIC_NETWORK = 32956,
    ID_SHAPE_CREATE_FACET = 32837,
    ID_SHAPE_CREATE_MESH = 32838,
    ID_SHAPE_EXTRUDE_AND_SPIN = 32840,
    ID_SHAPE_DELETE_FACETS = 32839,
    ID_SHAPE_FACET_EDITOR = 32841,
    ID_SHAPE_COLOR_FACETS = 32836,
    ID_SHAPE_FLIP_FACETS = 32842,
    ID_SHAPE_LIGHT_FACETS = 32843,
    ID_SHAPE_RESET_VIEW = 33103,
    ID_SHAPE_OPTIONS = 33011,
    ID_SHAPE_STEP_SIZE = 33028,
};
extern const uint32_t kViewpointCommands[10];

// ---- menus ----------------------------------------------------------------------------------------------
struct T_MENUITEM {
    uint32_t id;       // command id; 0 for a popup or a separator
    const char* text;  // caption ("&" marks the mnemonic); null for a separator
    std::vector<T_MENUITEM> items;  // a popup's items
};

struct T_MENURESOURCE {
    int32_t number;    // 0 for a menu known only by name
    const char* name;  // "" for a numbered menu
    std::vector<T_MENUITEM> popups;
};

constexpr int32_t IDR_FRAME_MENU = 128;
constexpr int32_t IDR_VIEWER_MENU = 166;
constexpr const char* kBrowserMenuName = "MENU_LUMISET_EDITOR";
constexpr const char* kWorldEditorMenuName = "MENU_W_MAIN";
constexpr const char* kShapeEditorMenuName = "MENU_S_MAIN";
constexpr const char* kResourceEditorMenuName = "MENU_E_MAIN";
constexpr const char* kImageEditorMenuName = "MENU_P_MAIN";
constexpr const char* kSoundEditorMenuName = "MENU_N_MAIN";
constexpr const char* kLayoutEditorMenuName = "MENU_L_MAIN";
constexpr const char* kKeyboardEditorMenuName = "MENU_K_MAIN";

// Null when no menu resource has that number / name (exact comparison).
const T_MENURESOURCE* FindMenuResource(int32_t number);
const T_MENURESOURCE* FindMenuResource(const char* name);
// Every command id of a menu resource, in menu order (popups and separators left out).
std::vector<uint32_t> MenuCommandIds(const T_MENURESOURCE& menu);
// The key a menu caption shows after its tab ("Ctrl+N", "Del"), empty when none.
std::string MenuItemKey(const char* text);
// View > Hide Window Frame and its key, which also works while the frame,
// its menu with it, is hidden: the way back (its prompt names the key too).
constexpr const char* kHideWindowFrameItem = "&Hide Window Frame\tCtrl+Shift+F";
// The command whose caption in the menu resource shows `key` (0: none).
uint32_t MenuKeyCommand(const T_MENURESOURCE& menu, const std::string& key);

// ---- tool bars ------------------------------------------------------------------------------------------
enum class T_TOOLSLOT : uint8_t { Button, Separator, Placeholder };

struct T_TOOLBUTTON {
    T_TOOLSLOT slot;
    uint32_t id;
    const char* picture;  // file name of its picture (without ".png"); null for separators
};

struct T_TOOLBARRESOURCE {
    int32_t id;
    std::vector<T_TOOLBUTTON> buttons;
};

const T_TOOLBARRESOURCE* FindToolBarResource(int32_t id);

// ---- accelerators and command texts -------------------------------------------------------------------
struct T_ACCELERATOR {
    const char* keys;  // key sequence in portable text ("F1", "Shift+F1")
    uint32_t id;
};
constexpr int32_t IDR_ACCELERATORS = 128;
extern const std::vector<T_ACCELERATOR> kAccelerators;

// False for the two commands whose items the frame always greys: Using Help
// (the framework's help on using help, which the program has not) and Go to
// Oakhollow (the maker's shared-world page; the move bar's button opens the
// page the SharedWorldPage preference names instead).
bool CommandInProgram(uint32_t id);

// The status-bar prompt and the tool tip of a command (the empty text when it has none).
struct T_COMMANDTEXT {
    const char* prompt;
    const char* tip;
};
T_COMMANDTEXT CommandText(uint32_t id);
