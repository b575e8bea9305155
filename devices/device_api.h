/* The service table a device library receives: the only way a library built
 * apart from the program reaches the engine. A library's exported entry point
 *
 *     void* APIEntryPoint(void* crtTable, void* apiVectors, int32_t request)
 *
 * is called with request 0 when the library is loaded (both tables given; the
 * library keeps them) and with request 1 when it is unloaded (both null). It
 * returns a status block whose first int16 is 0 to accept, non-zero to refuse.
 *
 * Layout: `apiVectors` is an array of APICELL_COUNT cells, one native pointer
 * each; `crtTable` an array of CRTCELL_COUNT cells. Cell numbers never change:
 * a cell that has no use keeps its place and its initial content.
 *
 * Kinds of cells:
 *   service   the address of an engine function; call it through the FWAPI_
 *             type named beside its number (same arguments, same result);
 *   callback  an empty routine until a library stores its own function there;
 *             the engine calls the cell (never null) at a fixed point, with the
 *             arguments listed below; unloading the library puts back what the
 *             cell held before;
 *   data      the address of an engine variable; the library reads and writes
 *             the variable behind it (pointer-sized fields are native pointers);
 *   filled    null until a library stores a function there;
 *   reserved  null or an address without a role for libraries.
 *
 * Folder and name cells address text buffers of APIPATH_TEXT_SIZE bytes with
 * the engine's folders and file names, copied in before every entry call.
 *
 * This header is all a library needs; it declares nothing of the engine's own
 * code. It compiles as C and as C++. */
#ifndef FABLEWICK_DEVICE_API_H
#define FABLEWICK_DEVICE_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- records passed through service cells ------------------------------------------ */

/* A rotation matrix: nine 2.14 fixed-point values, row by row. */
typedef struct FWAPI_MATRIX3 {
    int16_t m[9];
} FWAPI_MATRIX3;

/* The object and facet at a screen point (-1 for none). */
typedef struct FWAPI_PICKRESULT {
    int16_t object;
    int16_t facet;
} FWAPI_PICKRESULT;

/* A device's operation table: operation 0 opens, 1 configures, 2 closes,
 * 3 and up are the class's own. */
typedef void* (*FWAPI_DEVICEOP)(void* arg);
typedef struct FWAPI_DEVICEOPS {
    FWAPI_DEVICEOP op[32];
} FWAPI_DEVICEOPS;

/* The information block a library publishes under its name. */
typedef struct FWAPI_LIBRARYINFO {
    const char* name;
    uint32_t data;
    void* (*function)(uint32_t request, void* arg);
} FWAPI_LIBRARYINFO;

/* A script keyword record (27 bytes) for APICELL_REGISTER_KPL_FUNCTION: name
 * (10 bytes, terminated), the opcode word at 10 (the engine chooses it), byte
 * 13 zero, the kind word at 14 (0, 0x100, 0x101 or 0x2100). */
enum { FWAPI_KEYWORD_SIZE = 27 };

typedef void* (*FWAPI_ENTRYPOINT)(void* crtTable, void* apiVectors, int32_t request);

/* ---- callbacks --------------------------------------------------------------------- */

/* Cells 79 (the instrument record, uint8_t*) and 78 (the code, uint32_t) pass
 * one argument; the others none. */
typedef void (*FWAPI_Callback)(void);
typedef void (*FWAPI_CommandFallback)(uint32_t code);
typedef void (*FWAPI_InstrumentCallback)(uint8_t* instrument);

/* ---- service cell types ------------------------------------------------------------ */

typedef void (*FWAPI_ResetWorldForRun)(uint8_t* worldData, uint8_t* shapeData);  /* cell 0 */
typedef void (*FWAPI_ResetProgramVariables)(uint8_t* record, int32_t length);  /* cell 1 */
typedef void (*FWAPI_BuildViewpointTables)(uint8_t* record);  /* cell 2 */
typedef int32_t (*FWAPI_RenderView)(uint8_t* root);  /* cell 3 */
typedef void (*FWAPI_Mat3Multiply)(const FWAPI_MATRIX3* a, const FWAPI_MATRIX3* b, FWAPI_MATRIX3* out);  /* cell 4 */
typedef int16_t (*FWAPI_Mat3FromAnglesZXY)(uint16_t x, uint16_t y, uint16_t z, FWAPI_MATRIX3* out);  /* cell 5 */
typedef int16_t (*FWAPI_Mat3FromAnglesYXZ)(uint16_t x, uint16_t y, uint16_t z, FWAPI_MATRIX3* out);  /* cell 6 */
typedef void (*FWAPI_RotateVector16)(int16_t* p, const FWAPI_MATRIX3* m, int16_t code);  /* cell 7 */
typedef void (*FWAPI_RotateVector32)(int32_t* v, const FWAPI_MATRIX3* m, int16_t code);  /* cell 8 */
typedef uint8_t* (*FWAPI_SortDrawingList)(void);  /* cell 9 */
typedef void (*FWAPI_ReplayDrawingList)(uint8_t* record);  /* cell 10 */
typedef void (*FWAPI_ClearAllScreens)(void);  /* cell 11 */
typedef void (*FWAPI_ClearViewBackground)(void);  /* cell 12 */
typedef void (*FWAPI_PresentFrame)(void);  /* cell 13 */
typedef void (*FWAPI_ScanConvertPolygon)(const uint8_t* item);  /* cell 14 */
typedef void (*FWAPI_FillRect2D)(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour);  /* cell 15 */
typedef void (*FWAPI_UpdateInstruments)(int16_t view);  /* cell 16 */
typedef void (*FWAPI_DrawText2D)(int16_t x, int16_t y, uint8_t font, uint8_t background, int16_t xLimit, int16_t count, int16_t fieldWidth, uint8_t flags, const char* text);  /* cell 17 */
typedef void (*FWAPI_RunDynamics)(uint8_t* root);  /* cell 18 */
typedef void (*FWAPI_StepViewPath)(void);  /* cell 19 */
typedef void (*FWAPI_RunObjectPrograms)(uint8_t* root);  /* cell 20 */
typedef int16_t (*FWAPI_RunKplProgram)(uint8_t* code, int32_t length);  /* cell 21 */
typedef void (*FWAPI_PushKplValue)(int16_t tag, int32_t value);  /* cell 22 */
typedef void (*FWAPI_PushKplFloat)(int16_t tag, float value);  /* cell 23 */
typedef void (*FWAPI_PushKplPointer)(int16_t tag, uint32_t pointer);  /* cell 24 */
typedef int32_t (*FWAPI_PopKplValue)(int16_t expected);  /* cell 25 */
typedef float (*FWAPI_PopKplFloat)(int16_t expected);  /* cell 26 */
typedef int32_t (*FWAPI_ReadWholeFile)(const char* path, void* buffer, int32_t capacity);  /* cell 27 */
typedef int32_t (*FWAPI_WriteWholeFile)(const char* path, const void* data, int32_t length);  /* cell 28 */
typedef int32_t (*FWAPI_GetFileLength)(const char* path);  /* cell 29 */
typedef char** (*FWAPI_BuildFileSelectorList)(const char* pathPattern, char* buffer, int32_t size);  /* cell 30 */
typedef const char* (*FWAPI_SelectFile)(const char* folder, const char* defaultName, const char* title, uint32_t typeBits);  /* cell 31 */
typedef const char* (*FWAPI_SplitPathUpper)(const char* path, char* folder, char* name);  /* cell 32 */
typedef int32_t (*FWAPI_LoadChunkFile)(const char* path, uint8_t* buffer, int32_t capacity, const char* id, int32_t flags);  /* cell 33 */
typedef int32_t (*FWAPI_SaveChunkFile)(const char* path, uint8_t* data, int32_t length, const char* id, int32_t flags);  /* cell 34 */
typedef int32_t (*FWAPI_SaveWorldContainer)(const char* target, uint32_t selection, int32_t interactive);  /* cell 35 */
typedef int32_t (*FWAPI_GetChunkFileSize)(const char* path, const char* id, int32_t flags);  /* cell 36 */
typedef const char* (*FWAPI_ResolveDataPath)(const char* name, const char* id);  /* cell 37 */
typedef char* (*FWAPI_IntToText)(int32_t value, char* out, int32_t flags);  /* cell 38 */
typedef const char* (*FWAPI_TextToInt)(int32_t* out, const char* text);  /* cell 41 */
typedef int32_t (*FWAPI_RandomNext)(int32_t seed);  /* cell 45 */
typedef uint16_t (*FWAPI_ArcAngle)(int16_t v);  /* cell 46 */
typedef uint16_t (*FWAPI_Atan2Angle)(int32_t y, int32_t x);  /* cell 48 */
typedef void (*FWAPI_LocalToWorldPosition)(int32_t* x, int32_t* y, int32_t* z, uint32_t object, int32_t mask, uint16_t* angles);  /* cell 50 */
typedef uint16_t (*FWAPI_VectorToAngles)(int32_t x, int32_t y, int32_t z, uint16_t* pitch);  /* cell 51 */
typedef void (*FWAPI_GetObjectPoint)(uint32_t object, uint32_t selector, int32_t* x, int32_t* y, int32_t* z);  /* cell 52 */
typedef int32_t (*FWAPI_GoToViewpoint)(int32_t n);  /* cell 53 */
/* The pick list: entries are {const char* text; int32_t value; uint8_t flags;}
   ended by a null text; rebuild is null or entries* (*)(entries*). The marked
   entries come back at the front of the array (null: cancelled). */
typedef void* (*FWAPI_PickFromList)(const char* title, void* entries, int32_t flags, void* rebuild);  /* cell 54 */
typedef int32_t (*FWAPI_ReturnZero)(void);  /* cell 55 */
typedef uint8_t* (*FWAPI_FindDialogueByName)(const char* name);  /* cell 58 */
typedef int32_t (*FWAPI_NameCall)(const char* name);  /* cell 59 */
typedef void (*FWAPI_ShellEmptyHandler1)(void* ignored);  /* cell 63 */
typedef void (*FWAPI_ShellEmptyHandler3)(void* a, void* b, void* c);  /* cell 64 */
typedef int32_t (*FWAPI_CompileKpl)(const char* source, int32_t sourceLength, uint8_t* output, int32_t outputCapacity, uint8_t* comments, int32_t commentsCapacity, uint8_t* names, int32_t namesCapacity);  /* cell 65 */
typedef int32_t (*FWAPI_DecompileKpl)(const uint8_t* code, int32_t codeLength, char* output, int32_t outputCapacity, const uint8_t* comments, const uint8_t* names);  /* cell 66 */
typedef int16_t (*FWAPI_ReplaceBlockBytes)(uint8_t* at, int32_t newLength, int32_t oldLength, uint8_t* blockEnd, const uint8_t* source, int32_t usedFromAt);  /* cell 67 */
typedef void (*FWAPI_PollInput)(void);  /* cell 68 */
typedef int16_t (*FWAPI_PostEvent)(uint32_t code, int16_t value);  /* cell 69 */
typedef uint32_t (*FWAPI_DrainEvents)(int32_t (*handler)(uint32_t code));  /* cell 70 */
typedef int32_t (*FWAPI_DispatchFunctionCode)(uint32_t code);  /* cell 71 */
typedef int8_t (*FWAPI_PointerCall)(void);  /* cell 72 */
typedef void (*FWAPI_ExitProgram)(int32_t status);  /* cell 74 */
typedef uint8_t* (*FWAPI_GetObjectAttr)(uint32_t object, int32_t type);  /* cell 75 */
typedef int16_t (*FWAPI_RegisterKplFunction)(const uint8_t* keyword, void (*handler)(void));  /* cell 76 */
typedef int16_t (*FWAPI_UnregisterKplFunction)(int32_t n);  /* cell 77 */
typedef uint32_t (*FWAPI_PopKplPointer)(int16_t expected);  /* cell 177 */
typedef int16_t (*FWAPI_SwitchDisplayMode)(int32_t mode);  /* cell 323 */
typedef void (*FWAPI_AddMessageLine)(const char* text);  /* cell 324 */
typedef void (*FWAPI_AppendDisplayItem)(int16_t kind, const void* data, uint16_t length, uint8_t flush, int16_t list);  /* cell 325 */
typedef void (*FWAPI_QueueRect2D)(int16_t x0, int16_t y0, int16_t x1, int16_t y1, uint8_t colour, uint8_t kind);  /* cell 326 */
typedef char* (*FWAPI_FormatDigits)(int32_t value, char* out, int32_t flags, const int32_t* weights, int32_t n);  /* cell 328 */
typedef int32_t (*FWAPI_IntSqrt)(int32_t x);  /* cell 329 */
typedef int32_t (*FWAPI_FileCommand)(void);  /* cell 330 */
typedef int32_t (*FWAPI_PromptLoadDataSlot)(int32_t slot);  /* cell 351 */
typedef void (*FWAPI_RequestPrint)(void);  /* cell 354 */
typedef uint8_t* (*FWAPI_FindRecord)(uint32_t number, uint32_t kind);  /* cell 356 */
typedef uint8_t* (*FWAPI_FindNumberedRecord)(uint32_t number, uint32_t kind, uint8_t* list);  /* cell 358 */
typedef int32_t (*FWAPI_KplInstructionLength)(const uint8_t* instruction);  /* cell 359 */
typedef void (*FWAPI_ResetUndoJournal)(void);  /* cell 360 */
typedef int16_t (*FWAPI_RegisterDeviceOps)(FWAPI_DEVICEOPS* ops, int32_t deviceClass);  /* cell 383 */
typedef int16_t (*FWAPI_ReplaceDeviceOps)(FWAPI_DEVICEOPS* ops, int32_t deviceClass, int32_t device);  /* cell 384 */
typedef int16_t (*FWAPI_SetDeviceOp)(FWAPI_DEVICEOP function, int32_t deviceClass, int32_t device, int32_t op);  /* cell 385 */
typedef int16_t (*FWAPI_StorePalette)(const uint8_t* records, int32_t n);  /* cell 389 */
typedef int16_t (*FWAPI_DeleteNumbered)(int32_t n);  /* cell 390 */
typedef int16_t (*FWAPI_StoreNamed)(const uint8_t* record, const char* name, int32_t n);  /* cell 391 */
typedef int16_t (*FWAPI_AddViewRecord)(const uint8_t* view, int32_t n);  /* cell 395 */
typedef int16_t (*FWAPI_SetViewListEntry)(const uint8_t* entry, int32_t view, int32_t position);  /* cell 397 */
typedef int16_t (*FWAPI_ClearListEntry)(int32_t list, int32_t position);  /* cell 398 */
typedef int16_t (*FWAPI_AddIconToList)(const uint8_t* entry, int32_t list, int32_t position);  /* cell 399 */
typedef int16_t (*FWAPI_AddResourceToWorld)(const uint8_t* resource);  /* cell 403 */
typedef int16_t (*FWAPI_DeleteResourceByName)(const char* name);  /* cell 404 */
typedef int16_t (*FWAPI_SetLibraryInfo)(int32_t slot, const FWAPI_LIBRARYINFO* info);  /* cell 410 */
typedef int16_t (*FWAPI_ComputeFft)(float* re, float* im, int32_t order, int32_t flags);  /* cell 420 */
typedef uint32_t (*FWAPI_AlertBox)(const char* text, int32_t messageType, int32_t buttonKind);  /* cell 422 */
/* What an alert (cell 422) and a dialogue run (cell 60) answer for OK and Cancel. */
enum { FWAPI_RESULT_OK = 0x58000001, FWAPI_RESULT_CANCEL = 0x58000002 };
typedef char* (*FWAPI_GetBackslashField)(int32_t n, char* buffer, int32_t size, const char* text);  /* cell 423 */
/* The text editor (cells 498 to 502). A record made by 498 edits `text`, an
   engine block (AllocMemory) that may grow to `capacity` characters; null
   when the editor's dialogues are missing or memory is short. 500 sets the
   caret and the selection (-1: none), 501 the message line under the text
   (engine blocks or null), 499 runs the editor until OK, Cancel or a close
   and answers that result, 502 frees the record (not the text). */
typedef uint8_t* (*FWAPI_NewTextEditRecord)(const char* title, char* text, int32_t capacity, uint16_t searchFlags);  /* cell 498 */
typedef int32_t (*FWAPI_RunTextEditor)(uint8_t* record);  /* cell 499 */
typedef void (*FWAPI_InitTextEditRange)(uint8_t* record, int32_t position, int32_t selectionStart, int32_t selectionEnd);  /* cell 500 */
typedef void (*FWAPI_InitTextEditFind)(uint8_t* record, const char* message, const char* valueA, const char* valueB);  /* cell 501 */
typedef void (*FWAPI_FreeTextEditRecord)(uint8_t* record);  /* cell 502 */

/* The drawing-exchange host's services (cells 427 to 449). Records are
 * little-endian and packed; their pointer fields are 32-bit references the
 * host resolves, so a converter reaches blocks through these services and the
 * native pointers of the state cells. */
typedef int32_t (*FWAPI_DxfBuildShapes)(uint8_t* block);  /* cell 427 */
typedef int16_t (*FWAPI_DxfAskInterrupted)(void);  /* cell 428 */
typedef void (*FWAPI_DxfReportError)(const char* format, ...);  /* cell 429 */
typedef int32_t (*FWAPI_DxfProgress)(void);  /* cells 430, 431 */
typedef void (*FWAPI_DxfVoid)(void);  /* cells 432, 433 */
typedef int32_t (*FWAPI_DxfResetState)(void);  /* cell 434 */
typedef void* (*FWAPI_DxfAlloc)(int32_t count, int32_t size);  /* cell 435 */
typedef void* (*FWAPI_DxfRealloc)(void* p, int32_t size);  /* cell 436 */
typedef uint8_t* (*FWAPI_DxfFindBlock)(const char* name);  /* cells 437, 447, 448 */
typedef uint8_t* (*FWAPI_DxfExpandBlockInsert)(uint8_t* block, int32_t parent, int32_t previous, uint8_t* parentBlock);  /* cell 438 */
typedef int32_t (*FWAPI_DxfFree)(void* p);  /* cell 439 */
typedef int32_t (*FWAPI_DxfShowStatus)(const char* format, ...);  /* cell 440 */
typedef int32_t (*FWAPI_DxfNearestColour)(int32_t r, int32_t g, int32_t b, int32_t w);  /* cell 441 */
typedef uint8_t* (*FWAPI_DxfAddFacet)(int32_t n);  /* cell 442 */
typedef int32_t (*FWAPI_DxfRemoveNumbered)(int32_t n);  /* cells 443, 445 */
typedef uint8_t* (*FWAPI_DxfAddRecord)(void);  /* cells 444, 446 */
typedef uint8_t* (*FWAPI_DxfRemoveInsert)(const char* name, int32_t n);  /* cell 449 */
/* The host's output lists packed as one complete chunk (256-byte header) of
 * id "WRLD" (the objects after the root, then their name records) or
 * "SHAP" (the shapes, then their name table), in an engine block that cell
 * 477 frees; null for another id, empty lists or no memory. */
typedef uint8_t* (*FWAPI_DxfOutputChunk)(const char* id, int32_t* length);  /* cell 476 */
typedef int32_t (*FWAPI_FreeEngineBlock)(void* block);  /* cell 477 */

/* ---- cell numbers ------------------------------------------------------------------ */

/* The highest shape number: the shape record index (cell 318) has an entry
 * for each shape number from -1 to this one, and none beyond. */
enum { APISHAPE_LAST_NUMBER = 4999 };

enum {
    APICELL_COUNT = 562,
    APIPATH_TEXT_SIZE = 344,

    /* Callback cells, all called without arguments unless noted. */
    APICELL_SPARE_CALLBACK56 = 56,      /* never called */
    APICELL_SPARE_CALLBACK57 = 57,      /* never called */
    APICELL_COMMAND_FALLBACK = 78,      /* (code): commands and function codes nobody handles;
                                           function codes from 0xE000 as 0x46000000 + n */
    APICELL_INSTRUMENT = 79,            /* (record): instruments of kinds above 9 */
    APICELL_SPARE_CALLBACK80 = 80,      /* 80 to 82 never called */
    APICELL_WORLD_RESET_MIDDLE = 83,    /* world reset, after the script files close */
    APICELL_WORLD_RESET_END = 84,       /* world reset, last step */
    APICELL_ENTER_BEHOLDER = 85,        /* the run mode starts, after the view is selected */
    APICELL_FRAME_START = 86,           /* 86 to 99: stages of the frame step */
    APICELL_AFTER_POLL = 87,
    APICELL_BEFORE_EVENT_DRAIN = 88,
    APICELL_AFTER_EVENT_DRAIN = 89,
    APICELL_BEFORE_DYNAMICS = 90,
    APICELL_BEFORE_PROGRAMS = 91,
    APICELL_AFTER_PROGRAMS = 92,
    APICELL_BEFORE_RENDER = 93,
    APICELL_AFTER_RENDER = 94,
    APICELL_AFTER_OVERLAYS = 95,
    APICELL_AFTER_TIMINGS = 96,
    APICELL_BEFORE_FRAME_LISTS = 97,
    APICELL_AFTER_FRAME_LISTS = 98,
    APICELL_FRAME_END = 99,
    APICELL_LEAVE_BEHOLDER = 100,       /* the run mode ends (first step) */
    APICELL_FIRST_CALLBACK = 78,
    APICELL_LAST_CALLBACK = 100,
    APICELL_SPARE_CALLBACK408 = 408,    /* never called */
    APICELL_SPARE_CALLBACK426 = 426,    /* never called */
    APICELL_FIRST_SPARE_CALLBACK = 475, /* 475 to 494 never called */
    APICELL_LAST_SPARE_CALLBACK = 494,

    /* Filled cells: the image codec's entries (null until a codec fills them). */
    APICELL_IMAGE_CODEC_PREPARE = 414,
    APICELL_IMAGE_CODEC_FREE = 415,
    APICELL_IMAGE_CODEC_LOAD = 416,
    APICELL_IMAGE_CODEC_SAVE = 417,
    APICELL_IMAGE_CODEC_LOAD_PALETTE = 418, /* (path, 768-byte RGB buffer) -> 0 on success */
    /* The drawing-exchange host: 427 to 449 its services, 450 to 456 filled by
       a converter, 457 to 474 its state. */
    APICELL_FIRST_DXF_HOST = 427,
    APICELL_FIRST_DXF_CONVERTER = 450,
    APICELL_FIRST_DXF_STATE = 457,
    /* The host's services, in slot order from 427 (FWAPI_Dxf* types below). */
    APICELL_DXF_BUILD_SHAPES = 427,
    APICELL_DXF_ASK_INTERRUPTED = 428,
    APICELL_DXF_REPORT_ERROR = 429,
    APICELL_DXF_OPEN_PROGRESS = 430,
    APICELL_DXF_UPDATE_PROGRESS = 431,
    APICELL_DXF_CLOSE_PROGRESS = 432,
    APICELL_DXF_FREE_ALL = 433,
    APICELL_DXF_RESET_STATE = 434,
    APICELL_DXF_ALLOC = 435,
    APICELL_DXF_REALLOC = 436,
    APICELL_DXF_FIND_BLOCK = 437,
    APICELL_DXF_EXPAND_BLOCK_INSERT = 438,
    APICELL_DXF_FREE = 439,
    APICELL_DXF_SHOW_STATUS = 440,
    APICELL_DXF_NEAREST_COLOUR = 441,
    APICELL_DXF_ADD_FACET = 442,
    APICELL_DXF_REMOVE_FACET = 443,
    APICELL_DXF_ADD_LAYER = 444,
    APICELL_DXF_REMOVE_LAYER = 445,
    APICELL_DXF_ADD_BLOCK = 446,
    APICELL_DXF_DELETE_BLOCK = 447,
    APICELL_DXF_ADD_INSERT = 448,
    APICELL_DXF_REMOVE_INSERT = 449,
    /* Filled by a converter: called (block, parent block) before a block's
       objects are built, and (no arguments) when the user skips an object. */
    APICELL_DXF_INSERT_CALLBACK = 454,
    APICELL_DXF_SKIP_CALLBACK = 455,
    /* The output lists as chunks, and the release of the engine blocks they come in. */
    APICELL_DXF_OUTPUT_CHUNK = 476,
    APICELL_FREE_ENGINE_BLOCK = 477,
    /* The host's state: data cells. */
    APICELL_DXF_PROGRESS_MODE = 457,   /* int16 */
    APICELL_DXF_ARC_STEPS = 458,       /* int32: the converter's, the pieces of a whole turn of an arc */
    APICELL_DXF_FACET_COUNT = 459,     /* int32 */
    APICELL_DXF_FACETS = 460,          /* uint8_t* (native) */
    APICELL_DXF_SUBDIVISION = 461,     /* 32-byte record */
    APICELL_DXF_ITEM_NAME = 462,       /* char[256] */
    APICELL_DXF_BLOCKS = 463,          /* uint8_t* (native) */
    APICELL_DXF_BUILT_BLOCKS = 464,    /* int16 */
    APICELL_DXF_UNIT_SCALE = 465,      /* double */
    APICELL_DXF_LAYERS = 466,          /* uint8_t* (native) */
    APICELL_DXF_LAYER_COUNT = 467,     /* int32 */
    APICELL_DXF_LAST_OBJECT = 468,     /* int32 */
    APICELL_DXF_INSERT_OFFSET_X = 469, /* int32, 470 y, 471 z */
    APICELL_DXF_ACTIVITY = 472,        /* int8 */
    APICELL_DXF_OPTIONS = 473,         /* uint32 */
    APICELL_DXF_PERCENT = 474,         /* int32 */

    /* Service and data cells. */
    APICELL_RESET_WORLD_FOR_RUN = 0,
    APICELL_RESET_PROGRAM_VARIABLES = 1,
    APICELL_BUILD_VIEWPOINT_TABLES = 2,
    APICELL_RENDER_VIEW = 3,
    APICELL_MAT3_MULTIPLY = 4,
    APICELL_MAT3_FROM_ANGLES_ZXY = 5,
    APICELL_MAT3_FROM_ANGLES_YXZ = 6,
    APICELL_ROTATE_VECTOR16 = 7,
    APICELL_ROTATE_VECTOR32 = 8,
    APICELL_SORT_DRAWING_LIST = 9,
    APICELL_REPLAY_DRAWING_LIST = 10,
    APICELL_CLEAR_ALL_SCREENS = 11,
    APICELL_CLEAR_VIEW_BACKGROUND = 12,
    APICELL_PRESENT_FRAME = 13,
    APICELL_SCAN_CONVERT_POLYGON = 14,
    APICELL_FILL_RECT_2D = 15,
    APICELL_UPDATE_INSTRUMENTS = 16,
    APICELL_DRAW_TEXT_2D = 17,
    APICELL_RUN_DYNAMICS = 18,
    APICELL_STEP_VIEW_PATH = 19,
    APICELL_RUN_OBJECT_PROGRAMS = 20,
    APICELL_RUN_KPL_PROGRAM = 21,
    APICELL_PUSH_KPL_VALUE = 22,
    APICELL_PUSH_KPL_FLOAT = 23,
    APICELL_PUSH_KPL_POINTER = 24,
    APICELL_POP_KPL_VALUE = 25,
    APICELL_POP_KPL_FLOAT = 26,
    APICELL_READ_WHOLE_FILE = 27,
    APICELL_WRITE_WHOLE_FILE = 28,
    APICELL_GET_FILE_LENGTH = 29,
    APICELL_BUILD_FILE_SELECTOR_LIST = 30,
    APICELL_SELECT_FILE = 31,
    APICELL_SPLIT_PATH_UPPER = 32,
    APICELL_LOAD_CHUNK_FILE = 33,
    APICELL_SAVE_CHUNK_FILE = 34,
    APICELL_SAVE_WORLD_CONTAINER = 35,
    APICELL_GET_CHUNK_FILE_SIZE = 36,
    APICELL_RESOLVE_DATA_PATH = 37,
    APICELL_INT_TO_DECIMAL = 38,
    APICELL_INT_TO_HEX = 39,
    APICELL_INT_TO_BINARY = 40,
    APICELL_QUOTED_TEXT_TO_INT = 41,
    APICELL_DECIMAL_TO_INT = 42,
    APICELL_HEX_TO_INT = 43,
    APICELL_BINARY_TO_INT = 44,
    APICELL_RANDOM_NEXT = 45,
    APICELL_ARC_SIN_ANGLE = 46,
    APICELL_ARC_COS_ANGLE = 47,
    APICELL_ATAN2_ANGLE = 48,
    APICELL_PICK_AT_POINT = 49,
    APICELL_LOCAL_TO_WORLD_POSITION = 50,
    APICELL_VECTOR_TO_ANGLES = 51,
    APICELL_GET_OBJECT_POINT = 52,
    APICELL_GO_TO_VIEWPOINT = 53,
    APICELL_PICK_FROM_LIST = 54,
    APICELL_RETURN_ZERO = 55,
    APICELL_FIND_DIALOGUE_BY_NAME = 58,
    APICELL_MENU_CAPTIONS_FROM_DIALOGUE = 59,
    APICELL_RUN_DIALOGUE = 60,
    APICELL_RUN_DIALOGUE_AT_POINTER = 61,
    APICELL_RUN_DIALOGUE_AGAIN = 62,
    APICELL_SHELL_EMPTY_HANDLER_1 = 63,
    APICELL_SHELL_EMPTY_HANDLER_3 = 64,
    APICELL_COMPILE_KPL = 65,
    APICELL_DECOMPILE_KPL = 66,
    APICELL_REPLACE_BLOCK_BYTES = 67,
    APICELL_POLL_INPUT = 68,
    APICELL_POST_EVENT = 69,
    APICELL_DRAIN_EVENTS = 70,
    APICELL_DISPATCH_FUNCTION_CODE = 71,
    APICELL_SHOW_POINTER = 72,
    APICELL_HIDE_POINTER = 73,
    APICELL_EXIT_PROGRAM = 74,
    APICELL_GET_OBJECT_ATTR = 75,
    APICELL_REGISTER_KPL_FUNCTION = 76,
    APICELL_UNREGISTER_KPL_FUNCTION = 77,
    APICELL_CURRENT_VIEW = 101,
    APICELL_VIEW_VIEWPOINTS = 102,
    APICELL_CURRENT_USER = 103,
    APICELL_LOCAL_USER = 104,
    APICELL_MOUSE_STATE = 105,
    APICELL_WINDOW_SYSTEM_IMAGE_TABLES = 106,
    APICELL_WINDOW_IMAGE_TABLES = 107,
    APICELL_INTERFACE_IMAGE_COUNT = 108,
    APICELL_IMAGE_COUNT = 109,
    APICELL_TIMING_STATUS = 110,
    APICELL_MESSAGE_TEXT = 111,
    APICELL_KPL_INSTRUCTION_START = 112,
    APICELL_MESSAGE_BLOCK = 113,
    APICELL_WORLD_BLOCK = 114,
    APICELL_SHAPE_BLOCK = 115,
    APICELL_LAYOUT_BLOCK = 116,
    APICELL_PALETTE_BLOCK = 117,
    APICELL_DATA_SLOT_DATA = 118,
    APICELL_SYSTEM_RESOURCE_BLOCK = 119,
    APICELL_RESOURCE_BLOCK = 120,
    APICELL_INTERFACE_IMAGE_BLOCK = 121,
    APICELL_IMAGE_BLOCK = 122,
    APICELL_WINDOW_SAVE_BUFFERS = 123,
    APICELL_INTERFACE_IMAGE_WORK = 124,
    APICELL_DEVICE_IMAGE_DATA = 125,
    APICELL_FONT_BLOCK = 126,
    APICELL_CONFIG_BLOCK = 127,
    APICELL_UNDO_BUFFER = 128,
    APICELL_VIEW_PATH_DATA = 129,
    APICELL_MESSAGE_BLOCK_CAPACITY = 130,
    APICELL_WORLD_BLOCK_CAPACITY = 131,
    APICELL_SHAPE_BLOCK_CAPACITY = 132,
    APICELL_LAYOUT_BLOCK_CAPACITY = 133,
    APICELL_PALETTE_BLOCK_CAPACITY = 134,
    APICELL_DATA_SLOT_CAPACITY = 135,
    APICELL_SYSTEM_RESOURCE_BLOCK_CAPACITY = 136,
    APICELL_RESOURCE_BLOCK_CAPACITY = 137,
    APICELL_INTERFACE_IMAGE_BLOCK_CAPACITY = 138,
    APICELL_IMAGE_BLOCK_CAPACITY = 139,
    APICELL_FONT_BLOCK_CAPACITY = 140,
    APICELL_CONFIG_BLOCK_CAPACITY = 141,
    APICELL_UNDO_BUFFER_SIZE = 142,
    APICELL_VIEW_PATH_DATA_SIZE = 143,
    APICELL_WORLD_RECORD_LIST = 144,
    APICELL_SHAPE_NAME_TABLE = 145,
    APICELL_DIALOGUE_DATA = 146,
    APICELL_DIRTY_FLAGS = 147,
    APICELL_UNDO_JOURNAL_TOP = 148,
    APICELL_LAYOUT_BLOCK_USED = 150,
    APICELL_WORLD_BLOCK_USED = 151,
    APICELL_SHAPE_BLOCK_USED = 152,
    APICELL_PALETTE_BLOCK_USED = 153,
    APICELL_DATA_SLOT_LENGTH = 154,
    APICELL_MESSAGE_BLOCK_USED = 155,
    APICELL_SYSTEM_RESOURCE_BLOCK_USED = 156,
    APICELL_RESOURCE_BLOCK_USED = 157,
    APICELL_INTERFACE_IMAGE_BLOCK_USED = 158,
    APICELL_IMAGE_BLOCK_USED = 159,
    APICELL_FONT_BLOCK_USED = 160,
    APICELL_CONFIG_BLOCK_USED = 161,
    APICELL_ICONS_DISABLED = 162,
    APICELL_LAST_DIALOGUE_NAME = 163,
    APICELL_PALETTE_RGB = 164,
    APICELL_PALETTE_COLOUR_INFO = 165,
    APICELL_PALETTE_SHADE_RANGES = 166,
    APICELL_FRAME_EVENTS = 167,
    APICELL_KPL_FLAGS = 168,
    APICELL_COUNTERS = 169,
    APICELL_INSTRUMENT_VARIABLES = 170,
    APICELL_INSTRUMENT_STYLES = 171,
    APICELL_MARK_FUNCTION_TABLE = 172,
    APICELL_REGISTERED_COUNTS = 173,
    APICELL_DEVICE_OP_TABLES = 174,
    APICELL_SINE_TABLE = 175,
    APICELL_KPL_ERROR_MESSAGE_NUMBERS = 176,
    APICELL_POP_KPL_POINTER = 177,
    APICELL_EVENT_RING = 178,
    APICELL_EVENT_WRITE_INDEX = 179,
    APICELL_EVENT_READ_INDEX = 180,
    APICELL_DRAW_LIST_BUFFERS = 181,
    APICELL_DRAW_LIST_FRAME_START = 182,
    APICELL_DRAW_LIST_WRITE_PTRS = 183,
    APICELL_DRAW_LIST_CAPACITY = 184,
    APICELL_FACET_COUNT = 185,
    APICELL_SYSTEM_MESSAGE_BLOCK = 186,
    APICELL_SYSTEM_MESSAGE_BLOCK_CAPACITY = 187,
    APICELL_SYSTEM_MESSAGE_BLOCK_USED = 188,
    APICELL_SOUND_BLOCK = 189,
    APICELL_SOUND_BLOCK_CAPACITY = 190,
    APICELL_SOUND_BLOCK_USED = 191,
    APICELL_CURRENT_SOUND_DEVICE = 193,
    APICELL_STARTUP_CLEARED_WORD = 195,
    APICELL_CURRENT_PALETTE_NUMBER = 198,
    APICELL_BACKGROUND_COLOUR = 199,
    APICELL_ACTIVATED_OBJECT = 200,
    APICELL_INPUT_POLL_PERIOD = 201,
    APICELL_TEXTURE_DETAIL = 202,
    APICELL_VIEW_MATRIX = 203,
    APICELL_SCREEN_TABLE = 204,
    APICELL_INSTRUMENTS_DIRTY = 205,
    APICELL_AMBIENT_LIGHT = 207,
    APICELL_INITIAL_AMBIENT_LIGHT = 208,
    APICELL_KPL_MSG_QUEUE_HEAD = 209,
    APICELL_KPL_MSG_QUEUE_TAIL = 210,
    APICELL_KPL_MSG_FREE_LIST = 211,
    APICELL_KPL_IP = 213,
    APICELL_KPL_LOCAL_FRAME = 214,
    APICELL_KPL_RESUME_BLOCK = 215,
    APICELL_KPL_STACK_DEPTH = 216,
    APICELL_KPL_LOOP_DEPTH = 217,
    APICELL_KPL_FRAME_BASE = 218,
    APICELL_KPL_STATUS = 219,
    APICELL_KPL_STACK_TYPES = 220,
    APICELL_KPL_STACK_VALUES = 221,
    APICELL_KPL_LOOP_STACK = 222,
    APICELL_KPL_DEBUG_FLAGS = 223,
    APICELL_KPL_RUN_KIND = 224,
    APICELL_HORIZON_SKY_COLOUR = 225,
    APICELL_HORIZON_SKY_BANDS = 226,
    APICELL_HORIZON_SKY_BAND_STEP = 227,
    APICELL_HORIZON_GROUND_COLOUR = 228,
    APICELL_HORIZON_GROUND_BANDS = 229,
    APICELL_HORIZON_GROUND_BAND_STEP = 230,
    APICELL_BACKGROUND_MODE = 231,
    APICELL_DISPLAY_MODE = 232,
    APICELL_CONFIG_DISPLAY_MODE = 233,
    APICELL_DEFAULT_TURN_STEP = 234,
    APICELL_DEFAULT_MOVE_STEP = 235,
    APICELL_VIEWPOINT_POINTS = 236,
    APICELL_NUM_USERS = 237,
    APICELL_CURRENT_VIEWPOINT = 238,
    APICELL_VIEW_TYPE_NUMBER = 239,
    APICELL_PICKED_OBJECT = 240,
    APICELL_FILE_SELECTOR_POSITION = 241,
    APICELL_KEYBOARD_STATE = 242,
    APICELL_KEYBOARD_DEVICE_RECORD = 243,
    APICELL_PROPORTIONAL_DEVICE_HANDLERS = 244,
    APICELL_PROPORTIONAL_DEVICE_STATUS = 245,
    APICELL_INPUT_DEVICE_TABLE1 = 249,
    APICELL_INPUT_DEVICE_TABLE2 = 250,
    APICELL_VIEW_TYPE_TABLE = 253,
    APICELL_CLOCK_YEAR = 254,
    APICELL_CLOCK_MONTH = 255,
    APICELL_CLOCK_DAY = 256,
    APICELL_CLOCK_HOURS = 257,
    APICELL_CLOCK_MINUTES = 258,
    APICELL_CLOCK_SECONDS = 259,
    APICELL_LAYER_VISIBILITY = 260,
    APICELL_DETAIL_LEVEL = 261,
    APICELL_LIGHT_TABLE = 262,
    APICELL_EDITOR_LIGHT = 263,
    APICELL_LIGHT_COUNT = 264,
    APICELL_EDITOR_KIND = 265,
    APICELL_COLOUR_GRID_MOVE = 266,
    APICELL_COLOUR_GRID_ROW = 267,
    APICELL_OUT_OF_MEMORY_FLAG = 268,
    APICELL_WORK_BUFFER = 269,
    APICELL_WORK_BUFFER_SIZE = 270,
    APICELL_EDITOR_CLIPBOARD = 271,
    APICELL_EDITOR_CLIPBOARD_KIND = 272,
    APICELL_SOUND_EDITOR_WORD = 273,
    APICELL_DATA_SLOT_PICTURE_FLAGS = 274,
    APICELL_DEVICE_DIR = 275,
    APICELL_DEFAULT_DIR = 277,
    APICELL_LAYOUT_FILE_NAME = 278,
    APICELL_WORLD_FILE_DIR = 279,
    APICELL_WORLD_FILE_NAME = 280,
    APICELL_SHAPE_FILE_DIR = 281,
    APICELL_SHAPE_FILE_NAME = 282,
    APICELL_DATA_FILE_DIR = 283,
    APICELL_DATA_FILE_NAME = 284,
    APICELL_SOUND_FILE_DIR = 285,
    APICELL_SOUND_FILE_NAME = 286,
    APICELL_SYSTEM_MESSAGE_DIR = 287,
    APICELL_SYSTEM_MESSAGE_NAME = 288,
    APICELL_MESSAGE_FILE_DIR = 289,
    APICELL_MESSAGE_FILE_NAME = 290,
    APICELL_SYSTEM_RESOURCE_DIR = 291,
    APICELL_SYSTEM_RESOURCE_NAME = 292,
    APICELL_RESOURCE_FILE_DIR = 293,
    APICELL_RESOURCE_FILE_NAME = 294,
    APICELL_PALETTE_FILE_DIR = 295,
    APICELL_PALETTE_FILE_NAME = 296,
    APICELL_INTERFACE_IMAGE_DIR = 297,
    APICELL_INTERFACE_IMAGE_NAME = 298,
    APICELL_SPRITE_FILE_DIR = 299,
    APICELL_SPRITE_FILE_NAME = 300,
    APICELL_FONT_FILE_DIR = 301,
    APICELL_FONT_FILE_NAME = 302,
    APICELL_HOME_DIR = 303,
    APICELL_CONFIG_FILE_NAME = 304,
    APICELL_DATA_SLOT_NAMES = 305,
    APICELL_SYSTEM_RESOURCE_COUNT = 306,
    APICELL_RESOURCE_COUNT = 307,
    APICELL_CURRENT_MENU_NAME = 308,
    APICELL_SAVED_PALETTE = 309,
    APICELL_PALETTE_DIALOGUE_SETTING = 310,
    APICELL_PALETTE_DIRTY_FIRST = 311,
    APICELL_PALETTE_DIRTY_LAST = 312,
    APICELL_PENDING_FRAME_EVENTS = 313,
    APICELL_TIMER_RECORD1 = 314,
    APICELL_TIMER_RECORD2 = 315,
    APICELL_TIMER_RECORD3 = 316,
    APICELL_TIMER_RECORD4 = 317,
    APICELL_SHAPE_RECORD_INDEX = 318,  /* uint8_t** indexed by shape numbers -1 to APISHAPE_LAST_NUMBER */
    APICELL_MESSAGE_TABLE = 319,
    APICELL_WORLD_MESSAGE_TABLE = 320,
    APICELL_COMMAND_NAME_TABLE = 321,
    APICELL_COMMAND_NAME_COUNT = 322,
    APICELL_SWITCH_DISPLAY_MODE = 323,
    APICELL_ADD_MESSAGE_LINE = 324,
    APICELL_APPEND_DISPLAY_ITEM = 325,
    APICELL_QUEUE_RECT_2D = 326,
    APICELL_QUEUE_TEXT_2D = 327,
    APICELL_FORMAT_DIGITS = 328,
    APICELL_INT_SQRT = 329,
    APICELL_FILECMD_SAVE_WORLD = 330,
    APICELL_FILECMD_LOAD_WORLD = 331,
    APICELL_FILECMD_NEW_WORLD = 332,
    APICELL_FILECMD_SAVE_SHAPES = 333,
    APICELL_FILECMD_LOAD_SHAPES = 334,
    APICELL_FILECMD_NEW_SHAPES = 335,
    APICELL_FILECMD_SAVE_PALETTE = 336,
    APICELL_FILECMD_LOAD_PALETTE = 337,
    APICELL_FILECMD_NEW_PALETTE = 338,
    APICELL_FILECMD_SAVE_SPRITES = 339,
    APICELL_FILECMD_LOAD_SPRITES = 340,
    APICELL_FILECMD_NEW_SPRITES = 341,
    APICELL_FILECMD_SAVE_RESOURCES = 342,
    APICELL_FILECMD_LOAD_RESOURCES = 343,
    APICELL_FILECMD_NEW_RESOURCES = 344,
    APICELL_FILECMD_SAVE_MESSAGES = 345,
    APICELL_FILECMD_LOAD_MESSAGES = 346,
    APICELL_FILECMD_NEW_MESSAGES = 347,
    APICELL_FILECMD_SAVE_SOUNDS = 348,
    APICELL_FILECMD_LOAD_SOUNDS = 349,
    APICELL_FILECMD_NEW_SOUNDS = 350,
    APICELL_PROMPT_LOAD_DATA_SLOT = 351,
    APICELL_FILECMD_SAVE_LAYOUT = 352,
    APICELL_FILECMD_SAVE_CONFIG = 353,
    APICELL_REQUEST_PRINT = 354,
    APICELL_OPEN_PRINT_DIALOG = 355,
    APICELL_FIND_OBJECT_RECORD = 356,
    APICELL_FIND_SHAPE_RECORD = 357,
    APICELL_FIND_NUMBERED_RECORD = 358,
    APICELL_KPL_INSTRUCTION_LENGTH = 359,
    APICELL_RESET_UNDO_JOURNAL = 360,
    APICELL_NOTE_LAST_EVENT_CODE = 361,
    APICELL_CURRENT_KEYBOARD_DEVICE = 362,
    APICELL_CURRENT_POINTER_DEVICE = 363,
    APICELL_CURRENT_CLASS2_DEVICE = 364,
    APICELL_CURRENT_DISPLAY_DEVICE = 365,
    APICELL_CURRENT_TIMING_DEVICE = 366,
    APICELL_CURRENT_PROPORTIONAL_DEVICE = 367,
    APICELL_CURRENT_NETWORK_DEVICE = 368,
    APICELL_DEVICE_FLAGS = 369,
    APICELL_DEVICE_DESCRIPTIONS = 370,
    APICELL_DEVICE_NAMES = 371,
    APICELL_ACTIVE_UNITS = 372,
    APICELL_DEVICE_SETTINGS = 373,
    APICELL_ACTIVE_COUNTS = 374,
    APICELL_DEVICE_TYPES = 375,
    APICELL_VERSION_MAJOR = 376,
    APICELL_VERSION_MINOR = 377,
    APICELL_BLANK_TEXT = 378,
    APICELL_BUILD_DATE = 379,
    APICELL_DEVICE_PARAM_BLOCK = 380,
    APICELL_INPUT_CHANNEL_COUNTS = 381,
    APICELL_CURRENT_SERIAL_DEVICE = 382,
    APICELL_REGISTER_DEVICE_OPS = 383,
    APICELL_REPLACE_DEVICE_OPS = 384,
    APICELL_SET_DEVICE_OP = 385,
    APICELL_ENGINE_STATE_FLAGS = 386,
    APICELL_SAVED_ENGINE_STATE_FLAGS = 387,
    APICELL_POINTER_TRACK = 388,
    APICELL_STORE_PALETTE = 389,
    APICELL_DELETE_PALETTE = 390,
    APICELL_ADD_OBJECT_RECORD = 391,
    APICELL_DELETE_OBJECT_BY_NUMBER = 392,
    APICELL_STORE_SHAPE_SLOT = 393,
    APICELL_CLEAR_SHAPE_SLOT = 394,
    APICELL_ADD_VIEW_RECORD = 395,
    APICELL_REMOVE_VIEW_RECORD = 396,
    APICELL_SET_VIEW_LIST_ENTRY = 397,
    APICELL_CLEAR_VIEW_LIST_ENTRY = 398,
    APICELL_ADD_ICON_TO_LIST = 399,
    APICELL_DELETE_ICON_FROM_LIST = 400,
    APICELL_STORE_IMAGE_SLOT = 401,
    APICELL_DELETE_IMAGE_SLOT = 402,
    APICELL_ADD_RESOURCE_TO_WORLD = 403,
    APICELL_DELETE_RESOURCE_BY_NAME = 404,
    APICELL_STORE_SOUND_SLOT = 405,
    APICELL_DELETE_SOUND_SLOT = 406,
    APICELL_DIALOGUE_RETURN_ZERO = 407,
    APICELL_LOADING_SLOT = 409,
    APICELL_SET_LIBRARY_INFO = 410,
    APICELL_FIND_LIBRARY_INFO = 411,
    APICELL_LOADING_FROM_SCRIPT = 413,
    APICELL_LOAD_IMAGE_CODEC_LIBRARY = 419,
    APICELL_COMPUTE_FFT = 420,
    APICELL_WORLD_CONFIG_FLAGS = 421,
    APICELL_ALERT_BOX = 422,
    APICELL_GET_BACKSLASH_FIELD = 423,
    APICELL_KPL_OPCODE_HANDLERS = 424,
    APICELL_KPL_EXTENSIONS = 425,
    APICELL_FRAME_WND = 495,
    APICELL_VIEW_WND_COPY = 496,
    APICELL_DISPLAY_DESCRIPTOR_COPY = 497,
    APICELL_NEW_TEXT_EDIT_RECORD = 498,
    APICELL_RUN_TEXT_EDITOR = 499,
    APICELL_INIT_TEXT_EDIT_RANGE = 500,
    APICELL_INIT_TEXT_EDIT_FIND = 501,
    APICELL_FREE_TEXT_EDIT_RECORD = 502,
    APICELL_CLOSE_DIALOGUE_BY_NAME = 503,
    APICELL_HOST_WINDOW = 504,
    APICELL_KPL_FILE_MODES = 505,
    APICELL_EDITOR_DIALOG_WND = 508,
    APICELL_ENVIRONMENT = 524,
    APICELL_ENVIRONMENT_SOURCE = 525,
    APICELL_OBJECT_SHAPE_DIRTY = 526,
    APICELL_SELECTED_OBJECT = 527,
    APICELL_CNFG_SETTINGS = 528,
    APICELL_WORLD_VIEW_OPTIONS = 529,
    APICELL_CPU_INFO = 530,
    APICELL_LAYOUT_SAVE_DIR = 531,
    APICELL_LAYOUT_SAVE_NAME = 532,
    APICELL_WORLD_SAVE_DIR = 533,
    APICELL_WORLD_SAVE_NAME = 534,
    APICELL_SHAPE_SAVE_DIR = 535,
    APICELL_SHAPE_SAVE_NAME = 536,
    APICELL_DATA_FILE_DIR_AS_TYPED = 537,
    APICELL_DATA_FILE_NAME_AS_TYPED = 538,
    APICELL_SOUND_SAVE_DIR = 539,
    APICELL_SOUND_SAVE_NAME = 540,
    APICELL_MESSAGE_SAVE_DIR = 541,
    APICELL_MESSAGE_SAVE_NAME = 542,
    APICELL_SYSTEM_RESOURCE_SAVE_DIR = 543,
    APICELL_SYSTEM_RESOURCE_SAVE_NAME = 544,
    APICELL_RESOURCE_SAVE_DIR = 545,
    APICELL_RESOURCE_SAVE_NAME = 546,
    APICELL_PALETTE_SAVE_DIR = 547,
    APICELL_PALETTE_SAVE_NAME = 548,
    APICELL_SPRITE_SAVE_DIR = 549,
    APICELL_SPRITE_SAVE_NAME = 550,
    APICELL_FONT_SAVE_DIR = 551,
    APICELL_FONT_SAVE_NAME = 552,
    APICELL_CONFIG_FILE_DIR = 553,
    APICELL_CONFIG_SAVE_NAME = 554,
    APICELL_STARTUP_DIR = 555,
    APICELL_STARTUP_NAME = 556,
    APICELL_SPARE_DIR1 = 557,
    APICELL_SPARE_NAME1 = 558,
    APICELL_SPARE_DIR2 = 559,
    APICELL_SPARE_NAME2 = 560,
};

/* ---- the C run-time table ------------------------------------------------------------ */
/* Cells 0 to 127 call the standard C functions of the same name, in this order,
 * with two differences: vprintf, vfprintf and vsprintf take a pointer to the
 * argument list; functions whose standard result is a double return the
 * address of a static double of their own holding it (overwritten by the next
 * call of the same function). Cells 13 to 15 return -1. Cells 128 and 129 are
 * the addresses of two doubles (zero), 130 a function returning the address of
 * a static double holding its argument. */
enum {
    CRTCELL_COUNT = 131,
    CRT_FOPEN = 0, CRT_FREOPEN, CRT_FFLUSH, CRT_FCLOSE, CRT_REMOVE, CRT_RENAME, CRT_TMPFILE,
    CRT_TMPNAM, CRT_SETVBUF, CRT_SETBUF, CRT_VPRINTF, CRT_VFPRINTF, CRT_VSPRINTF,
    CRT_MINUS_ONE1, CRT_MINUS_ONE2, CRT_MINUS_ONE3,
    CRT_FGETC, CRT_FGETS, CRT_FPUTC, CRT_FPUTS, CRT_GETC, CRT_GETCHAR, CRT_GETS, CRT_PUTC,
    CRT_PUTCHAR, CRT_PUTS, CRT_UNGETC, CRT_FREAD, CRT_FWRITE, CRT_FSEEK, CRT_FTELL, CRT_REWIND,
    CRT_FGETPOS, CRT_FSETPOS, CRT_CLEARERR, CRT_FEOF, CRT_FERROR, CRT_PERROR,
    CRT_ISALNUM, CRT_ISALPHA, CRT_ISCNTRL, CRT_ISDIGIT, CRT_ISGRAPH, CRT_ISLOWER, CRT_ISPRINT,
    CRT_ISPUNCT, CRT_ISSPACE, CRT_ISUPPER, CRT_ISXDIGIT, CRT_TOLOWER, CRT_TOUPPER,
    CRT_STRCPY, CRT_STRNCPY, CRT_STRCAT, CRT_STRNCAT, CRT_STRCMP, CRT_STRNCMP, CRT_STRCHR,
    CRT_STRRCHR, CRT_STRSPN, CRT_STRCSPN, CRT_STRPBRK, CRT_STRSTR, CRT_STRLEN, CRT_STRERROR,
    CRT_STRTOK, CRT_MEMCPY, CRT_MEMMOVE, CRT_MEMCMP, CRT_MEMCHR, CRT_MEMSET,
    CRT_SIN, CRT_COS, CRT_TAN, CRT_ASIN, CRT_ACOS, CRT_ATAN, CRT_ATAN2, CRT_SINH, CRT_COSH,
    CRT_TANH, CRT_EXP, CRT_LOG, CRT_LOG10, CRT_POW, CRT_SQRT, CRT_CEIL, CRT_FLOOR, CRT_FABS,
    CRT_LDEXP, CRT_FREXP, CRT_MODF, CRT_FMOD, CRT_ATOF, CRT_ATOI, CRT_ATOL, CRT_STRTOD,
    CRT_STRTOL, CRT_STRTOUL, CRT_RAND, CRT_SRAND, CRT_CALLOC, CRT_MALLOC, CRT_REALLOC, CRT_FREE,
    CRT_ABORT, CRT_EXIT, CRT_ATEXIT, CRT_SYSTEM, CRT_GETENV, CRT_BSEARCH, CRT_QSORT, CRT_ABS,
    CRT_LABS, CRT_DIV, CRT_LDIV, CRT_SETJMP, CRT_LONGJMP, CRT_SIGNAL, CRT_RAISE, CRT_CLOCK,
    CRT_TIME, CRT_DIFFTIME, CRT_MKTIME, CRT_ASCTIME, CRT_CTIME, CRT_GMTIME, CRT_STRFTIME,
    CRT_ZERO_DOUBLE1, CRT_ZERO_DOUBLE2, CRT_BOX_DOUBLE,
};

#ifdef __cplusplus
}
#endif

#endif /* FABLEWICK_DEVICE_API_H */
