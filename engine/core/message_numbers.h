// The numbers of the engine's texts that the code addresses by name: Msg(n),
// FatalMsg(n) and the tables that hold a message number. Numbers 0 to 138 are
// built into the table (engine/core/message_table.cpp); from 139 on the texts
// come from the system message file (content/messages.txt), which says what
// each conversion receives. A message whose number is a base takes the
// offset the comment names.
#pragma once

#include <cstdint>

enum MessageNumber : int32_t {
    // ---- built in: chunk tags, extensions and kind names ----
    MSG_TAG_MESSAGES = 9,  // "MESS"
    MSG_EXT_CONFIG = 20,   // "CFG"
    MSG_EXT_SHAPE = 22,    // "SHP"
    MSG_EXT_RESOURCE = 25, // "RSC"
    MSG_EXT_SPRITE = 26,   // "SPR"
    MSG_EXT_SOUND = 30,    // "SND"
    MSG_EXT_PCX = 33,      // "PCX"
    MSG_EXT_CLIP_ART = 34, // "VCA"
    MSG_KIND_CONFIG = 60,
    MSG_KIND_WORLD = 61,
    MSG_KIND_SHAPE = 62,
    MSG_KIND_PALETTE = 63,
    MSG_KIND_FONT = 64,
    MSG_KIND_RESOURCE = 65,
    MSG_KIND_IMAGE = 66,
    MSG_KIND_DEVICES = 67,
    MSG_KIND_MESSAGE = 68,
    MSG_KIND_CONTAINER = 69,
    MSG_KIND_BINARY = 70,

    // ---- built in: the keywords of a script container ----
    MSG_SCRIPT_TYPE = 79,       // "Type:"
    MSG_SCRIPT_NUM_FILES = 80,  // "NumFiles:"
    MSG_SCRIPT_FILE = 81,       // "File:"
    MSG_SCRIPT_END_FILE = 82,   // "End_File"

    // ---- built in: the fragments of a file error without the system messages ----
    MSG_FILE_ERROR_PREFIX = 84,  // "ERROR: ", then the kind name
    MSG_FILE_ERROR_FILE = 85,    // " file ", then the path and the reason
    MSG_REASON_INVALID = 86,
    MSG_REASON_NOT_FOUND = 87,
    MSG_REASON_PATH_NOT_FOUND = 88,
    MSG_REASON_TOO_LARGE = 89,
    MSG_REASON_IO = 90,
    MSG_REASON_NO_MEMORY = 91,
    MSG_REASON_DIR_FULL = 92,
    MSG_REASON_DISASSEMBLE = 93,
    MSG_REASON_NO_DATA = 94,
    MSG_REASON_WRITE_PROTECTED = 95,
    MSG_REASON_DISK_FULL = 96,
    MSG_REASON_OBSOLETE = 97,
    MSG_REASON_SAVE_YVJ = 98,
    MSG_REASON_SAVE_YAJ = 99,
    MSG_REASON_SCRIPT_TO_KMX = 100,
    MSG_REASON_COPYRIGHT_SCRIPT = 101,
    MSG_REASON_BAD_COPYRIGHT = 102,
    MSG_REASON_ACCESS_DENIED = 103,
    MSG_PATH_CONTAINER_EXT = 116,  // ".KMX"

    // ---- built in: start-up failures and default names ----
    MSG_NO_MEMORY_PREFERENCES = 119,
    MSG_NO_MEMORY_CONFIGURATION = 120,
    MSG_NO_SYSTEM_MESSAGES = 121,
    MSG_NO_MEMORY_SYSTEM_MESSAGES = 122,
    MSG_TERMINATED_NORMALLY = 123,
    MSG_DEFAULT_CONFIG_NAME = 126,  // "NOTNAMED.CFG"
    MSG_DEFAULT_WORLD_NAME = 127,
    MSG_DEFAULT_SHAPE_NAME = 128,
    MSG_DEFAULT_DATA_NAME = 129,
    MSG_DEFAULT_SOUND_NAME = 130,
    MSG_DEFAULT_MESSAGE_NAME = 131,
    MSG_DEFAULT_RESOURCE_NAME = 132,
    MSG_DEFAULT_PALETTE_NAME = 133,
    MSG_DEFAULT_IMAGE_NAME = 134,
    MSG_DEFAULT_FONT_NAME = 135,
    MSG_DATA_SLOT_NAME_PATTERN = 137,  // "NOTNAMEDn.BIN"
    MSG_HIGHEST_BINARY_DIGIT = 138,

    // ---- start-up and the configuration ----
    MSG_IMAGE_CODEC_LIBRARY = 147,
    MSG_NO_WORLD_FILE = 149,
    MSG_NO_SHAPE_FILE = 150,
    MSG_NO_PALETTE_FILE = 151,
    MSG_NO_RESOURCE_FILE = 152,
    MSG_NO_FONT_FILE = 153,
    MSG_NO_INTERFACE_IMAGE_FILE = 154,
    MSG_NO_MEMORY_UNDO = 155,
    MSG_NO_MEMORY_OBJECT_INDEX = 156,
    MSG_NO_MEMORY_DRAW_LISTS = 157,
    MSG_NO_MEMORY_RESOURCES = 158,
    MSG_NO_MEMORY_FONT = 159,
    MSG_NO_MEMORY_INTERFACE_IMAGES = 160,
    MSG_NO_TIMING_DEVICE = 161,
    MSG_NO_KEYBOARD_DEVICE = 170,
    MSG_NETWORK_START_FAILED = 174,  // the failure code
    MSG_NO_MEMORY_PALETTE = 175,
    MSG_NO_MEMORY_IMAGE_TABLES = 177,
    MSG_NO_POINTER_DEVICE = 178,
    MSG_NO_MEMORY_WORLD = 180,
    MSG_NO_MEMORY_SHAPES = 181,
    MSG_NO_MEMORY_WORLD_MESSAGES = 182,
    MSG_NO_MEMORY_WORLD_RESOURCES = 183,
    MSG_NO_MEMORY_IMAGES = 184,
    MSG_NO_MEMORY_SOUNDS = 185,
    MSG_DATA_SLOT_STEM = 186,
    MSG_NO_MEMORY_DATA_SLOT = 187,
    MSG_DISPLAY_REFUSED_IMAGES = 188,
    MSG_NETWORK_WAIT = 198,     // seconds left
    MSG_INF_DELIMITERS = 201,   // the characters that end a name in a device information file
    MSG_NETWORK_MESSAGE = 209,  // a 16-bit and a 32-bit number
    MSG_CHUNK_HEADER_TEXT = 220,  // kind name, file name, save counter, version
    MSG_ATTRIBUTE_POOL_FULL = 239,

    // ---- script run errors and the print window ----
    MSG_KPL_ERROR_OBJECT_NUMBER = 250,  // status text, object number
    MSG_KPL_ERROR_OBJECT_NAME = 251,    // status text, object name
    MSG_PRINT_UNSIGNED = 259,
    MSG_PRINT_INTEGER = 260,
    MSG_PRINT_OBJECT = 261,
    MSG_PRINT_FIXED = 262,
    MSG_PRINT_FLOAT_WIDE = 263,
    MSG_PRINT_FLOAT = 264,
    MSG_PRINT_POINTER = 265,               // + storage code 0..5
    MSG_PRINT_POINTER_POINTER = 271,       // + storage code 0..5
    MSG_PRINT_NULL_POINTER = 277,          // + storage code 0..5
    MSG_PRINT_NULL_POINTER_POINTER = 283,  // + storage code 1..5 (char uses 277)
    MSG_PRINT_OTHER = 289,
    MSG_FLOAT_FORMAT = 290,
    MSG_INTEGER_FORMAT = 291,

    // ---- file selector: wildcards, marks and tokens ----
    MSG_WILDCARD_ALL = 309,               // "*.*"
    MSG_WILDCARD_CONTAINER = 311,         // "*.KMX"
    MSG_WILDCARD_SCRIPT_CONTAINER = 312,  // "*.YVJ"
    MSG_CURRENT_FOLDER = 313,             // "."
    MSG_PARENT_FOLDER = 314,              // ".."
    MSG_TOKEN_TYPE = 315,                 // the script keywords as the file selector reads them
    MSG_TOKEN_NUM_FILES = 316,
    MSG_TOKEN_FILE = 317,
    MSG_WILDCARD_ANY = 318,  // "*"
    MSG_WILDCARD_ONE = 319,  // "?"
    MSG_PLURAL_ENDING = 320,     // the plural ending of a count
    MSG_CHOOSE_OBJECTS_TITLE = 491,  // the title of the object pick lists (Select By Name, Exclude specific children)
    MSG_DELETE_DONE = 492,       // the delete's result: count, plural ending
    MSG_DELETE_PROGRESS = 520,   // objects still to delete

    // ---- the world editor's prompts, lists and status fields ----
    MSG_CHOOSE_NEW_OBJECT_SHAPE = 493,  // the shape list's title for a new object
    MSG_SHAPE_POINT_POSITION = 495,     // "%d %d %d" while a shape point is placed
    MSG_COPYING_OBJECTS = 496,
    MSG_COPY_PROGRESS = 497,            // objects still to copy
    MSG_FINDING_OVERLAPS = 506,
    MSG_ATTACH_AT_POINTER = 507,        // Add Attachments: click a facet (second button: detach)
    MSG_ATTRIBUTE_LETTERS = 516,        // one letter per attribute type
    MSG_NO_NAME = 518,                  // "(no name)"
    MSG_NO_SHAPE = 519,                 // "(no shape)"
    MSG_OVERLAPS_SHOWN = 543,           // count, plural ending
    MSG_REMAP_PROGRESS = 534,           // objects still to remap
    MSG_LIGHTING_PROGRESS = 523,        // Object Lighting: objects still to prepare

    // ---- the object filter's rows, in their stored order ----
    MSG_FILTER_ROWS_A = 460,       // 460..477: records of types 1..18
    MSG_FILTER_ROWS_B = 479,       // 479..483: types 20..24
    MSG_FILTER_ROWS_C = 485,       // 485..488: types 26..29
    MSG_FILTER_ROW_PROPERTIES = 3051,
    MSG_FILTER_ROW_TEXTURE_MAPPING = 3052,
    MSG_FILTER_ROW_AUTOSOUNDS = 3054,
    MSG_FILTER_ROWS_FLAGS = 2525,  // 2525..2538: the flag rows, the reference rows, no shape
    MSG_FILTER_ROW_SAME_SHAPE = 2809,

    // ---- the attribute clipboard ----
    MSG_ATTR_NAME_FIRST = 459,        // 459..488: the records of types 0..29 in the clipboard's lists
    MSG_ATTR_NAME_HIGH_FIRST = 3050,  // 3050..3054: types 30..34
    MSG_ATTR_NAME_OTHER = 489,        // any other type
    MSG_ATTR_NAME_FLAGS = 490,        // the flags record
    MSG_TITLE_CUT_ATTRIBUTES = 510,
    MSG_TITLE_COPY_ATTRIBUTES = 511,
    MSG_TITLE_PASTE_ATTRIBUTES = 512,
    MSG_TITLE_ADD_ATTRIBUTES = 513,
    MSG_TITLE_VIEW_CLIPBOARD = 541,
    MSG_CLIPBOARD_NOT_PASTED = 2596,  // asked before Cut or Copy replaces unpasted contents
    MSG_HEADER_CANNOT_BE_CUT = 3700,  // an object with only its header
    MSG_CLIPBOARD_EMPTY = 3701,

    // ---- world information ----
    MSG_CREATE_WORLD_INFO = 2608,
    MSG_WORLD_INFO_DAMAGED = 3150,
    MSG_WORLD_INFO_TOO_LONG = 3151,

    // ---- the shape editor's prompts ----
    MSG_SHAPE_DELETE_FACET_PROMPT = 621,
    MSG_SHAPE_ANCHOR_COUNT = 634,  // the network needs %d anchor points
    MSG_SHAPE_PROGRAM_NAME = 635,  // the name a shape gets with its first program: format with the shape number
    MSG_PURGE_MARKING = 636,       // status while the used shapes are marked
    MSG_PURGE_REMOVING = 637,      // ... while the unused ones are removed
    MSG_PURGE_RENUMBERING = 638,   // ... while names and objects are renumbered
    MSG_PURGE_REPORT = 639,        // the number removed, the plural ending
    MSG_SHAPE_PURGING = 646,
    MSG_SHAPE_PURGED = 647,        // %d point%s removed

    // ---- number text ----
    MSG_ZERO_DIGIT = 329,
    MSG_MINUS_SIGN = 330,
    MSG_HIGHEST_DECIMAL = 331,
    MSG_LETTER_DIGIT_DISTANCE = 332,  // from the character after the highest decimal digit
    MSG_HIGHEST_HEX = 333,

    // ---- File commands: wildcard, save prompt, load prompt ----
    MSG_WORLD_WILDCARD = 339,
    MSG_SAVE_WORLD = 340,
    MSG_LOAD_WORLD = 341,
    MSG_SHAPE_WILDCARD = 342,
    MSG_SAVE_SHAPES = 343,
    MSG_LOAD_SHAPES = 344,
    MSG_PALETTE_WILDCARD = 345,
    MSG_SAVE_PALETTE = 346,
    MSG_LOAD_PALETTE = 347,
    MSG_CONFIG_WILDCARD = 348,
    MSG_SAVE_CONFIGURATION = 349,
    MSG_SAVE_PREFERENCES = 350,
    MSG_FONT_WILDCARD = 351,
    MSG_SAVE_FONT = 352,
    MSG_MESSAGE_WILDCARD = 353,
    MSG_SAVE_MESSAGES = 354,
    MSG_LOAD_MESSAGES = 355,
    MSG_SOUND_WILDCARD = 356,
    MSG_SAVE_SOUNDS = 357,
    MSG_LOAD_SOUNDS = 358,
    MSG_IMAGE_WILDCARD = 359,
    MSG_PICTURE_EXT_PCX = 380,  // "PCX": an export name containing it is written as PCX
    MSG_SAVE_IMAGES = 360,
    MSG_LOAD_IMAGES = 361,
    MSG_RESOURCE_WILDCARD = 362,
    MSG_SAVE_SYSTEM_RESOURCES = 363,
    MSG_SAVE_RESOURCES = 364,
    MSG_LOAD_RESOURCES = 365,
    MSG_PICTURE_WILDCARD = 366,  // "*.PCX"
    MSG_LOAD_DATA_SLOT = 367,
    MSG_CHOOSE_WORLD_TO_PROTECT = 368,
    MSG_NEW_WORLD_CONFIG_NAME = 372,
    MSG_NEW_WORLD_DATA_NAME = 373,
    MSG_DEVICE_WILDCARD = 378,
    MSG_DEVICE_LOAD_FAILED = 390,  // file name
    MSG_THUMBNAIL_TAG = 394,       // the clip-art thumbnail chunk's tag

    // ---- key names of the key bindings ----
    MSG_KEY_HOME = 399,
    MSG_KEY_PAGE_UP = 400,
    MSG_KEY_CENTRE = 401,
    MSG_KEY_END = 402,
    MSG_KEY_PAGE_DOWN = 403,
    MSG_KEY_INSERT = 404,
    MSG_KEY_DELETE = 405,
    MSG_KEY_UP = 406,
    MSG_KEY_DOWN = 407,
    MSG_KEY_LEFT = 408,
    MSG_KEY_RIGHT = 409,
    MSG_KEY_F1 = 410,   // to F10 at 419
    MSG_KEY_F11 = 420,  // and F12 at 421
    MSG_DEFAULT_OBJECT_NAME = 423,
    MSG_KEY_ENTER = 425,

    // ---- scripts, shapes and event names ----
    MSG_KPL_CANNOT_DECOMPILE = 429,
    MSG_KPL_MISSING_PROCEDURE = 430,
    MSG_NO_VIEW_TYPE = 434,             // the viewpoint dialogue's name of a view type not there
    MSG_CHOOSE_VIEW_TYPE = 435,         // the title of its view-type list
    MSG_USER_FUNCTION_ERROR = 454,   // error text, function number
    MSG_NO_IMAGE = 457,              // the pickers' no-image choice, the name of an image that is not there
    MSG_CLIP_ART_WILDCARD = 498,     // "*.VCA"
    MSG_CLIP_ART_DEFAULT_NAME = 499, // the name the clip-art selectors offer
    MSG_CLIP_ART_SAVE_TITLE = 500,
    MSG_CLIP_ART_LOAD_TITLE = 501,
    MSG_NAME_NUMBER = 504,           // the suffix that tells clashing names apart
    MSG_CLIP_ART_TEMP_NAME = 524,    // the container a save is built in: a random number
    MSG_CLIP_ART_USED_ITEM = 525,    // the name of a used-item entry
    MSG_CLIP_ART_PALETTE_MEMBER = 526,
    MSG_CLIP_ART_WORLD_MEMBER = 527,
    MSG_CLIP_ART_IMAGES_MEMBER = 528,
    MSG_CLIP_ART_SOUNDS_MEMBER = 529,
    MSG_CLIP_ART_RESOURCES_MEMBER = 530,
    MSG_CHOOSE_SHAPES_TO_SAVE = 622, // Save Selection's pick list
    MSG_SHAPE_FIRST_DEFAULT_NAME = 623,  // shape -1 of a saved selection that did not choose it
    MSG_SHAPE_SELECTION_NAME = 624,  // the file name the selection dialogs offer
    MSG_CLIP_ART_NO_SHAPE = MSG_SHAPE_FIRST_DEFAULT_NAME,  // the "no shape" entry of a clip art's shapes
    MSG_CLIP_ART_SHAPES_MEMBER = MSG_SHAPE_SELECTION_NAME,  // the member name of a clip art's shapes
    MSG_SAVE_SELECTION_TITLE = 625,
    MSG_SHAPE_EXPORT_HEADER = 626,   // file name, counter, version
    MSG_LOAD_SELECTION_TITLE = 627,
    MSG_LOADING_SHAPES = 628,
    MSG_CHOOSE_SHAPES = 629,
    MSG_FLAG_EVENT_NAME = 658,       // flag number, value
    MSG_UNNAMED_CODE = 849,          // the code
    MSG_COMMAND_NAMES_FIRST = 1499,  // the first block of command names, to 2201
    MSG_COMMAND_NAMES_SECOND = 2848, // the rest of the command names

    // ---- undo ----
    MSG_UNDO_STEP_NAMES = 1413,  // + step code 1 to 46
    MSG_NOTHING_TO_REDO = 1460,
    MSG_NOTHING_UNDONE = 1461,
    MSG_UNDO_PROGRESS = 1462,  // step name, records left
    MSG_UNDONE = 1463,
    MSG_UNDONE_SUFFIX = 1464,
    MSG_REDONE = 1465,
    MSG_REDONE_SUFFIX = 1466,
    MSG_REDO_PROGRESS = 1467,  // step name, records left

    // ---- file selector: descriptions of the file types, and their wildcards ----
    MSG_IMAGE_FLAG_LETTERS = 2209,   // one letter per image flag (hot spot, no save, -, own palette)
    MSG_DESC_BMP = 2212,
    MSG_DESC_GIF = 2213,
    MSG_DESC_TGA = 2214,
    MSG_DESC_JPEG = 2215,
    MSG_DESC_TIFF = 2216,
    MSG_DESC_PNG = 2217,
    MSG_CHOOSE_IMAGE = 2218,         // the image editor's Select prompt
    MSG_IMAGE_SELECTION_NAME = 2219,   // the default name of an image selection file
    MSG_LOAD_IMAGE_SELECTION = 2220,
    MSG_CHOOSE_IMAGES_TO_LOAD = 2221,
    MSG_CHOOSE_IMAGES_TO_SAVE = 2222,
    MSG_SAVE_IMAGE_SELECTION = 2223,
    MSG_IMAGE_DEFAULT_NAME = 2224,   // digits written from its eighth character
    MSG_FMT_NEW_IMAGE_NAME = 2225,   // the image number
    MSG_IMPORT_PICTURE = 2226,
    MSG_EXPORT_PICTURE = 2227,
    MSG_DESC_CONTAINER = 2229,
    MSG_DESC_WORLD = 2230,
    MSG_DESC_SHAPE = 2231,
    MSG_DESC_PALETTE = 2232,
    MSG_DESC_IMAGE = 2233,
    MSG_DESC_SOUND = 2234,
    MSG_DESC_MESSAGE = 2235,
    MSG_DESC_RESOURCE = 2236,
    MSG_DESC_CONFIG = 2237,
    MSG_DESC_FONT = 2238,
    MSG_DESC_PCX = 2239,
    MSG_DESC_DEVICE = 2240,
    MSG_DESC_CLIP_ART = 2241,
    MSG_DESC_VRML = 2242,
    MSG_DESC_ALL_FILES = 2243,
    MSG_VRML_WILDCARD = 2244,
    MSG_DESC_SCRIPT_CONTAINER = 2245,
    MSG_SCRIPT_CONTAINER_WILDCARD = 2246,
    MSG_DESC_WAVE = 2252,
    MSG_DESC_RAW = 2253,
    MSG_WAVE_WILDCARD = 2254,
    MSG_RAW_WILDCARD = 2255,
    MSG_DXF_NO_MEMORY_READ = 2264,
    MSG_DXF_NO_MEMORY_BUILD = 2265,
    MSG_DXF_TOO_MANY_EDGES = 2266,
    MSG_DXF_TOO_MANY_POINTS = 2267,
    MSG_DESC_DXF = 2268,
    // ---- the sound editor ----
    MSG_FMT_DEFAULT_SOUND_NAME = 2202,  // slot + 1
    MSG_SOUND_FILE_PATTERN = 2203,      // the import and export selectors' first pattern
    MSG_SOUND_EXPORT_NAME = 2204,       // the export selector's default file name
    MSG_IMPORT_SOUNDS = 2205,           // the import selector's prompt and pick list title
    MSG_EXPORT_SOUNDS = 2206,           // the export selector's prompt and pick list title
    MSG_SELECT_SOUND = 2207,            // the sound pick list's title
    MSG_NO_SOUND_DEVICE = 2208,
    MSG_SOUND_IMPORT_NAME = 2257,       // the import selector's default name, before the extension
    MSG_DXF_WILDCARD = 2269,
    MSG_LOAD_DATA_SLOT_PICTURE = 2324,
    MSG_JPEG_WILDCARD = 2389,
    MSG_BMP_WILDCARD = 2390,
    MSG_GIF_WILDCARD = 2391,
    MSG_TIFF_WILDCARD = 2392,
    MSG_TGA_WILDCARD = 2393,
    MSG_PNG_WILDCARD = 2399,
    // the picture extensions without "*." (BMP, GIF, TGA, TIF, JPG)
    MSG_EXT_BMP = 2394,
    MSG_EXT_GIF = 2395,
    MSG_EXT_TGA = 2396,
    MSG_EXT_TIF = 2397,
    MSG_EXT_JPG = 2398,

    // ---- alerts ----
    MSG_UNDO_WILL_BE_LOST = 2541,
    MSG_NOTHING_TO_UNDO = 2542,
    MSG_UNDO_ELSEWHERE = 2543,    // the name of the group's editor
    MSG_FMT_FILE_ERROR_BOX = 2545,  // file name, reason
    MSG_FMT_REPLACE_FILE = 2546,    // file or member name
    MSG_SAVE_CHANGES = 2547,
    MSG_WORLD_NOT_EDITABLE = 2548,
    MSG_WORLD_INCOMPLETE = 2549,  // no world, shapes or palette named
    MSG_CLIP_ART_WHOLE_WORLD = 2550,
    MSG_OUT_OF_MEMORY = 2551,
    MSG_NO_SOUND_CLIP = 2620,     // the sound editor's paste without a sound clip
    MSG_NEWER_VERSION = 2552,     // file name
    MSG_PROGRAM_NOT_SHOWABLE = 2553,
    MSG_SLOT_PALETTE = 2554,
    MSG_FILE_ERROR_GROUP = 2555,  // the reasons, one field per file-error code
    MSG_UNDO_DAMAGED = 2557,
    MSG_UNDO_GROUP_NAMES = 2558,  // one field per undo group
    MSG_LAYERS_END_UNDO = 2559,
    MSG_IMAGE_NAME_TAKEN = 2570,
    MSG_TOO_MANY_IMAGES = 2571,
    MSG_UNKNOWN_DIALOGUE = 2540,
    MSG_SHAPE_DRAG_VIEW = 2568,  // Drag needs an orthographic main view
    MSG_SHAPE_TOO_MANY_EDGES = 2574,
    MSG_SHAPE_NAME_EMPTY = 2575,
    MSG_SHAPE_NAME_TAKEN = 2576,
    MSG_SHAPE_TOO_MANY_POINTS = 2577,
    MSG_SHAPE_NO_DYNAMIC_CHANGED = 2578,  // no selected dynamic point was changed
    MSG_SHAPE_MARK_INVALID = 2579,        // the marked cell is not valid
    MSG_SHAPE_MARK_IS_CURRENT = 2580,     // the marked cell is the current cell
    MSG_SHAPE_TOO_LONG = 2581,          // the edit buffer has no room
    MSG_SHAPE_FRAGMENT_TOO_BIG = 2582,
    MSG_SHAPE_EXTRUDE_NO_PROFILE = 2583,
    MSG_SHAPE_EXTRUDE_TOO_MANY_POINTS = 2584,
    MSG_SHAPE_EXTRUDE_TOO_MANY_COLOURS = 2585,  // the animated colours would grow too long
    MSG_SHAPE_EXTRUDE_TOO_MANY_EDGES = 2586,
    MSG_SHAPE_EXTRUDE_TOO_MANY_FACETS = 2587,
    MSG_SHAPE_EXTRUDE_TOO_LONG = 2588,
    MSG_NO_CURRENT_OBJECT = 2590,
    MSG_NAME_IN_USE = 2591,
    MSG_ROOT_NOT_DELETABLE = 2592,
    MSG_NO_FREE_OBJECT_NUMBER = 2593,
    MSG_CLIP_ART_REMAP_QUESTION = 2594,
    MSG_ROOT_NOT_EDITABLE = 2595,
    MSG_NO_ENTRY_SIZE = 2597,
    MSG_NO_SIBLING_TO_ADD = 2598,       // the distance editor's Insert finds no sibling to add
    MSG_LEVEL_OTHER_PARENT = 2599,      // the chosen object has another parent than the level
    MSG_DISTANCE_OWN_OBJECT = 2600,
    MSG_DELETE_CONFIRM = 2601,  // the number of objects
    MSG_FMT_NOT_ON_ROOT = 2602,       // the attribute type's name
    MSG_ATTRIBUTE_TYPE_NAMES = 2603,  // one field per attribute type
    MSG_FMT_CREATE_ATTRIBUTE = 2604,  // the attribute type's name
    MSG_MISSING_REFERENCE = 2605,     // copied object, referenced object, reference kind
    MSG_REFERENCE_KINDS = 2606,       // one field per reference kind
    MSG_ROOT_NOT_COPIED = 2607,
    MSG_ATTRIBUTE_TOO_LONG = 2609,
    MSG_IMAGE_IN_CONTAINER = 2612,
    MSG_DEVICE_INSTALLED = 2629,
    MSG_DEVICE_INSTALL_REFUSED = 2630,
    MSG_NO_HELP_TEXT = 2632,
    MSG_DEVICE_SETTINGS_AT_RESTART = 2634,  // device class name
    MSG_DEVICE_CLASS_NAMES = 2635,          // one field per device class
    MSG_SHAPE_NO_SELECTION = 2638,

    // ---- the resource editor ----
    MSG_RES_NAME_IN_USE = 2626,           // another dialogue of the block has the name
    MSG_RES_SELECT_DIALOGUE = 2639,       // prompt of Select Dialog
    MSG_RES_DEFAULT_FILE = 2640,          // default name of a resource file
    MSG_RES_IMPORT_PROMPT = 2641,
    MSG_RES_IMPORT_PICK = 2642,
    MSG_RES_EXPORT_PICK = 2643,
    MSG_RES_EXPORT_PROMPT = 2644,
    MSG_RES_SLOT_NAMES = 2645,            // + slot - 1 (slots 1..10): the slot's name
    MSG_RES_ITEM_TYPE_NAMES = 2681,       // + item type (0..28): the type's name
    MSG_RES_NEW_DIALOGUE_CHOICES = 2710,  // + 0..2: the three templates
    MSG_RES_NEW_DIALOGUE_PROMPT = 2713,
    MSG_RES_CONTROL_NAMES = 2714,         // + 0..23: the first 24 item templates of Create Control
    MSG_RES_NEW_CONTROL_PROMPT = 2738,
    MSG_RES_MORE_CONTROL_NAMES = 2749,    // + 0..3: the other four
    MSG_RES_IMPORT_DAMAGED = 3300,        // an imported resource block is damaged
    MSG_RES_ITEM_TOO_LONG = 3430,         // an item too long for the work copy
    MSG_RES_MORE_SLOT_NAMES = 3431,       // + slot - 11 (slots 11..19): the slot's name
    MSG_RES_NAME_EMPTY = 3600,            // a dialogue cannot be named with nothing

    MSG_PROGRAM_EDIT_TITLE = 2843,   // + 0 program, 1 local trigger, 2 global trigger program
    MSG_TEXT_EDIT_TITLE = 2846,
    MSG_FMT_COMPILE_ERROR = 2847,  // error number, its text, line, column

    // ---- the text editor ----
    MSG_TEXT_PRINT_WHOLE = 2979,  // no block marked: print the whole text?
    MSG_TEXT_PRINT_FAILED = 2980,
    MSG_TEXT_NOT_FOUND = 2981,
    MSG_TEXT_REPLACED = 2982,     // the search through the text is done

    // ---- world files ----
    MSG_DESC_COMPRESSED_WORLD = 3039,
    MSG_COMPRESSED_WORLD_WILDCARD = 3040,  // "*.ZQL"
    MSG_DESC_COMPRESSED_CLIP_ART = 3041,
    MSG_COMPRESSED_CLIP_ART_WILDCARD = 3042,
    MSG_COMPRESSED_WORLD_EXT = 3043,        // ".ZQL"
    MSG_COMPRESSED_WORLD_MEMBER_SEP = 3044, // ".ZQL\"
    MSG_FMT_IMAGE_DAMAGED = 3250,   // image number, fault
    MSG_CLIP_ART_DAMAGED = 3400,    // file name, fault
    MSG_CLIP_ART_NOT_SAVED = 3401,  // file name, reason

    // ---- the texture coordinates editor ----
    MSG_TEXCOORD_NOT_NUMBER = 3650,
    MSG_TEXCOORD_OUT_OF_RANGE = 3651,
    MSG_TEXCOORD_BAD_FACET = 3652,
    MSG_TEXCOORD_TOO_LONG = 3653,

    // ---- the sound editor's block editing ----
    MSG_SOUND_TOO_LONG = 3660,         // a paste would make the sound longer than a record holds
    MSG_ILLEGAL_SOUND_NAME = 3800,
    MSG_SOUND_NAME_IN_USE = 3801,
    MSG_FMT_SOUNDS_DAMAGED = 3802,  // fault
    MSG_FMT_SOUND_FILE_UNREADABLE = 3803,  // file name, fault
    MSG_NO_CAPTURE_DEVICE = 3804,
    MSG_FMT_SOUND_NUMBER = 3805,        // slot + 1
    MSG_FMT_SOUND_LENGTH_BYTES = 3806,  // sample bytes, seconds
    MSG_FMT_SOUND_LENGTH_WORDS = 3807,  // samples, seconds
    MSG_FMT_SOUND_MARK = 3808,          // seconds
    MSG_FMT_SOUND_POSITION = 3809,      // play-state word, seconds
    MSG_FMT_SOUND_PLAY_NOTE = 3810,
    MSG_FMT_SOUND_PITCH = 3811,
    MSG_FMT_SOUND_ZOOM = 3812,
    MSG_NO_SOUNDS = 3813,
    MSG_SOUND_STOPPED = 3814,           // the play-state words
    MSG_SOUND_PLAYING = 3815,
    MSG_SOUND_RECORDING = 3816,
    MSG_FMT_SAVED_UNDER_OWN_EXTENSION = 3817,  // the name typed, the part's extension, the name it is saved under
    // ---- object properties ----
    MSG_PROP_RECORD_TOO_LONG = 3590,
    MSG_PROP_RECORD_DAMAGED = 3591,  // fault
    MSG_PROP_NO_PROPERTIES = 3850,
    MSG_PROP_DUPLICATE_NAME = 3851,  // the name
    MSG_PROP_DELETE_ALL = 3852,
    MSG_PROP_LONG_RANGE = 3853,      // minimum, maximum
    MSG_PROP_FLOAT_RANGE = 3854,     // minimum, maximum
    MSG_PROP_EMPTY_NAME = 3855,
    MSG_PROP_NO_TYPE = 3856,
    MSG_PROP_MAX_NOT_NUMBER = 3857,
    MSG_PROP_MIN_NOT_NUMBER = 3858,
    MSG_PROP_VALUE_NOT_NUMBER = 3859,
    MSG_PROP_OUT_OF_RANGE = 3860,
    MSG_PROP_LENGTH_NOT_NUMBER = 3861,
    MSG_PROP_STRING_TOO_LONG = 3862,
    MSG_PROP_BOOLEAN_NOT_NUMBER = 3863,
    MSG_PROP_DRAG_DROP_HINT = 3864,
    MSG_PICTURE_EXT_PNG = 3920,           // "PNG": an export name containing it is written as PNG
    MSG_FMT_PICTURE_UNREADABLE = 3921,    // file name
    MSG_FMT_PICTURE_NOT_WRITTEN = 3922,   // file name
    MSG_FMT_IMAGES_REFUSED = 3923,        // file name, fault
    MSG_NO_IMAGE_CODEC = 3924,
    MSG_FMT_IMAGES_NOT_ADDED = 3925,      // file name, the display's reason
    MSG_FMT_PICTURE_REFUSED = 3926,       // file name, the image codec's reason
    // The layout editor.
    MSG_INSTRUMENT_KIND_NAMES = 1384,     // + instrument kind (0..10, user instruments 10)
    MSG_LAYOUT_PICK_TITLE = 1469,
    MSG_LAYOUT_PICK_FUNCTION = 1470,      // the icon's function pick list
    MSG_LAYOUT_ICON_WORD = 1471,          // the element names' words
    MSG_LAYOUT_WINDOW_WORD = 1472,
    MSG_LAYOUT_INSTRUMENT_WORD = 1473,
    MSG_LAYOUT_PICK_INSTRUMENT_KIND = 1474,
    MSG_LAYOUT_OPEN_CONFIGURATION = 1476,  // the file selector's prompt
    MSG_LAYOUT_TOO_MANY_INSTRUMENTS = 2621,
    MSG_LAYOUT_TOO_MANY_WINDOWS = 2622,
    MSG_LAYOUT_TOO_MANY_ICONS = 2623,
    MSG_LAYOUT_NOTHING_SELECTED = 2624,
    MSG_LAYOUT_BAD_TEXTURE_IMAGE = 2625,
    MSG_LAYOUT_PICK_TEXTURE = 3750,       // the image picker's title for windows and instruments
    MSG_LAYOUT_DAMAGED = 3460,            // fault
    // The keyboard editor and the dialogs of keys, markers and user functions.
    MSG_KEY_PICK_TITLES = 1480,           // + bank (plain, Shift, Ctrl, Alt)
    MSG_KEY_PAGE_TITLES = 1484,           // + table (0..7)
    MSG_KEY_MARKER_CHARACTERS = 1494,     // the plain, Shift and Ctrl marks
    MSG_ENTER_NUMBER_IN_RANGE = 3775,     // lowest, highest
    MSG_KEY_TABLE_DAMAGED = 3776,         // table number, fault (the world's configuration)
    MSG_PREFS_KEY_TABLE_DAMAGED = 3777,   // table number, fault (the preferences)
    MSG_USERKPL_ERROR_AT = 3778,          // error text, line, column
    // Why a program may not set an object's position or size.
    MSG_KPL_POSITION_FIXED = 3930,
    MSG_KPL_SIZE_FIXED = 3931,
};
