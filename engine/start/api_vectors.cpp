// The service table and the C run-time table handed to device libraries.
// InitApiVectors puts every engine function and variable a library may use at
// its cell (numbers in devices/device_api.h); the public types there are
// checked against the engine's own functions where both are plain C types.
#include <cassert>
#include <cctype>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cmath>
#include <string>
#include <type_traits>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include "devices/device_api.h"
#include "engine/media_editor_services.h"
#include "engine/shape/shape_data.h"
#include "engine/shape/shape_index.h"
#include "engine/world_editor_services.h"
#include "engine/core/config.h"
#include "engine/core/device_library.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/fixed_math.h"
#include "engine/start/function_handlers.h"
#include "engine/core/hierarchy.h"
#include "engine/core/message_table.h"
#include "engine/core/number_text.h"
#include "engine/core/pointer.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/world_clock.h"
#include "engine/core/undo.h"
#include "engine/core/views.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/dialogue/dialogue_services.h"
#include "engine/dialogue/pick_lists.h"
#include "engine/dialogue/text_editor.h"
#include "engine/kpl/kpl_compiler.h"
#include "engine/kpl/kpl_decompiler.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_scheduler.h"
#include "engine/kpl/kpl_values.h"
#include "engine/run/background.h"
#include "engine/run/beholder.h"
#include "engine/run/display.h"
#include "engine/run/draw_order.h"
#include "engine/run/dynamics.h"
#include "engine/run/layer2d.h"
#include "engine/run/renderer.h"
#include "engine/run/transform.h"
#include "engine/shell_services.h"
#include "engine/storage/chunk_file.h"
#include "engine/storage/clipboard_file.h"
#include "engine/storage/data_files.h"
#include "engine/storage/dxf_host.h"
#include "engine/storage/dxf_output_chunks.h"
#include "engine/storage/file_commands.h"
#include "engine/storage/whole_file.h"
#include "engine/storage/world_writer.h"

// Builds the two tables of untyped addresses through which device libraries call the engine and
// reach its variables. InitApiVectors fills gApiVectors cell by cell, gives empty callback cells a
// do-nothing routine, copies folder and name strings into fixed buffers and fills gCrtTable.
// Functions go in through Svc, which compares their type with the public one at compile time, or
// through Cell, which does not; forwarders bridge differing argument lists and record types.
// Libraries put their own routines into callback and filled cells, and RestoreApiCells takes them
// out again, helped by copies from SnapshotApiCells. RefreshPathTexts has to run again after an
// engine folder or name changes, or libraries read the old text.
void* gApiVectors[kApiVectorCells];
// A library finds a C function here by position alone, so the order in which FillCrtTable adds its
// entries is part of the interface. The entries are null until InitApiVectors has run.
void* gCrtTable[kCrtTableCells];

namespace {

// Pins three positions of the public numbering: strftime at 127, the two zero doubles between, the
// boxing function at 130, and 131 entries in all. Two entries swapped lower down would still pass,
// so any change in FillCrtTable has to be compared with the public header by hand.
static_assert(CRT_STRFTIME == 127 && CRT_BOX_DOUBLE == 130 && CRTCELL_COUNT == 131, "C run-time table order");
// Only the sizes are compared, not the order of the fields. EngineMatrix and PublicMatrix depend
// on the first pair, because they copy the bytes of one record straight into the other.
static_assert(sizeof(FWAPI_MATRIX3) == sizeof(T_MATRIX3) && sizeof(FWAPI_PICKRESULT) == sizeof(T_PICKRESULT) &&
                  sizeof(FWAPI_DEVICEOPS) == sizeof(T_DEVICEOPS) && sizeof(FWAPI_LIBRARYINFO) == sizeof(T_LIBRARYINFO),
              "public records match the engine's");

// The version cells hold the addresses of these two variables, so a library has to read through
// the cell to get 5 and 50.
int32_t gEngineVersionMajor = 5;
int32_t gEngineVersionMinor = 50;
// One blank and the closing zero, not an empty string. The array is writable, and its cell points
// at the first character.
char gBlankText[] = " ";
// A fixed text rather than the compiler's date macro, so building again does not change what a
// library reads.
char gBuildDateText[] = "Nov 14 1996";
// Reserved cells that hold an address: words and tables no engine code reads.
int32_t gStartupClearedWord;
// The two rows go out under separate cells, row 0 as table 1 and row 1 as table 2. Static storage
// makes the entries null at the start.
void* gInputDeviceTables[2][kDevicesPerClass];
int16_t gInputChannelCounts[kDevicesPerClass];

// Turns the address of a function or of a variable into the untyped form of a cell. The two need
// different casts: a function pointer cannot be static_cast to a void pointer, while for data the
// const_cast drops const and volatile, so a library gets a writable address even for a variable
// the engine declares const. Arrays are passed without an ampersand and arrive as the address of
// their first element.
template <typename T>
void* Cell(T* p) {
    // The choice has to be made at compile time: with an ordinary if, both branches would be
    // compiled for each type, and the data branch is an error for functions.
    if constexpr (std::is_function_v<T>)
        return reinterpret_cast<void*>(p);
    else
        return const_cast<void*>(static_cast<const volatile void*>(p));
}
// A service cell whose public type is the engine function's own type.
template <typename Public, typename F>
void* Svc(F* f) {
    // Public is named by the caller and F is deduced from the argument, so a changed parameter or
    // return type in the engine stops the build here instead of breaking a library at run time.
    // Default arguments are not part of a function's type, so a function with an extra defaulted
    // parameter fails this check and needs a forwarder.
    static_assert(std::is_same_v<Public, F*>, "the public type of a service cell matches the engine function");
    return reinterpret_cast<void*>(f);
}

// ---- forwarders: the engine function with the argument list a library can pass ----------

void ResetProgramVariablesCell(uint8_t* record, int32_t length) { ResetProgramVariables(record, length); }
// Like the other forwarders, it has just the parameters and the result that the public type names,
// so that Svc accepts its address.
void ExitProgramCell(int32_t status) { ExitProgram(status); }
// Serves two cells, the one for running a dialogue and the one for running it again; both
// therefore behave alike.
int32_t RunDialogueCell(const char* name) { return RunDialogue(name); }
// The entry list and the rebuild routine arrive as plain addresses, because the public type does
// not name the engine's own types. Nothing checks them here: the caller must pass entries laid out
// as T_PICKENTRY and a routine with the signature of T_PICKREBUILD.
void* PickFromListCell(const char* title, void* entries, int32_t flags, void* rebuild) {
    return PickFromList(title, static_cast<T_PICKENTRY*>(entries), flags, reinterpret_cast<T_PICKREBUILD>(rebuild));
}
// Forwards the three arguments unchanged; its own signature is what the public alert type is
// compared with.
uint32_t AlertBoxCell(const char* text, int32_t type, int32_t buttons) { return AlertBox(text, type, buttons); }
// A library's information block has the engine's layout under the library's
// own type name: the call goes through a function of the library's type.
int16_t SetLibraryInfoCell(int32_t slot, const FWAPI_LIBRARYINFO* info) {
    // A null block is passed on as null, since the copy below would otherwise read through it.
    if (!info) return SetLibraryInfo(slot, nullptr);
    // Copied field by field, so the call does not depend on the order of the fields in the
    // library's type. The pointers inside are copied, not what they point to.
    const T_LIBRARYINFO copy{info->name, info->data, info->function};
    // The record passed is a local that ends with this call, so SetLibraryInfo has to take what it
    // needs from it before it returns and must not keep its address.
    return SetLibraryInfo(slot, &copy);
}
// A library compares dialogue results with its own constants, and no forwarder translates them, so
// the numbers themselves must agree.
static_assert(FWAPI_RESULT_OK == RESULT_OK && FWAPI_RESULT_CANCEL == RESULT_CANCEL,
              "the device libraries read the engine's OK and Cancel");
// The buffer and its size go through untouched, so the size must be the true size of the library's
// buffer.
char* GetBackslashFieldCell(int32_t n, char* buffer, int32_t size, const char* text) {
    return GetBackslashField(n, buffer, size, text);
}
// The matrix services under the public record's type: the same nine int16,
// copied in and out, so that a library calls a function of the very type
// its cell declares.
T_MATRIX3 EngineMatrix(const FWAPI_MATRIX3* m) {
    T_MATRIX3 e;
    // The bytes are copied instead of casting the pointer, because reading one record type through
    // a pointer to another breaks the language's aliasing rules. The size check near the top keeps
    // the copy within both records.
    std::memcpy(&e, m, sizeof e);
    return e;
}
// The way back from EngineMatrix: writes the whole public record, so the target must have room for
// all nine values.
void PublicMatrix(const T_MATRIX3& e, FWAPI_MATRIX3* m) { std::memcpy(m, &e, sizeof e); }
void Mat3MultiplyCell(const FWAPI_MATRIX3* a, const FWAPI_MATRIX3* b, FWAPI_MATRIX3* out) {
    // Both inputs are copied before anything is written, so a library may pass the same record as
    // an input and as the output, for instance to multiply a matrix in place.
    const T_MATRIX3 ea = EngineMatrix(a), eb = EngineMatrix(b);
    T_MATRIX3 e;
    Mat3Multiply(&ea, &eb, &e);
    PublicMatrix(e, out);
}
// The engine fills a local record, which is then copied out whatever the code says, so the
// caller's matrix is overwritten on each call. The code is returned unchanged.
int16_t Mat3FromAnglesZXYCell(uint16_t x, uint16_t y, uint16_t z, FWAPI_MATRIX3* out) {
    T_MATRIX3 e;
    const int16_t code = Mat3FromAnglesZXY(x, y, z, &e);
    PublicMatrix(e, out);
    return code;
}
// The same path as Mat3FromAnglesZXYCell with the other engine function; x, y and z are passed on
// in the same order in both.
int16_t Mat3FromAnglesYXZCell(uint16_t x, uint16_t y, uint16_t z, FWAPI_MATRIX3* out) {
    T_MATRIX3 e;
    const int16_t code = Mat3FromAnglesYXZ(x, y, z, &e);
    PublicMatrix(e, out);
    return code;
}
// Only the matrix changes type and is copied. The vector pointer goes straight to the engine, so
// whatever it writes there lands in the library's own array.
void RotateVector16Cell(int16_t* p, const FWAPI_MATRIX3* m, int16_t code) {
    const T_MATRIX3 e = EngineMatrix(m);
    RotateVector16(p, &e, code);
}
// The 32-bit counterpart of RotateVector16Cell: the matrix is copied, the vector is handed over as
// it is.
void RotateVector32Cell(int32_t* v, const FWAPI_MATRIX3* m, int16_t code) {
    const T_MATRIX3 e = EngineMatrix(m);
    RotateVector32(v, &e, code);
}
// If the engine's angle type became wider or signed, the forwarders taking uint16_t would convert
// without a word; this stops the build instead.
static_assert(std::is_same_v<ANGLE16, uint16_t>, "angles reach the matrix services as the library passes them");
// The shape record index (cell 318) covers the shape numbers a library is told of.
static_assert(APISHAPE_LAST_NUMBER == kMaxShapeNumber, "the libraries' shape-number limit is the engine's");

// The argument is ignored. This form and the one with three pointers exist so that each cell holds
// a function with the number of parameters its callers pass.
void ShellEmptyHandler1(void*) { ShellEmptyHandler(); }
void ShellEmptyHandler3(void*, void*, void*) { ShellEmptyHandler(); }
// Adds an icon and gives back its position, where the engine function itself reports only through
// its sign and a global variable. The last argument of the engine call is fixed at 1, since a
// library has no means of passing it.
int16_t AddIconToListCell(const uint8_t* entry, int32_t list, int32_t position) {
    // gLastIconPosition is read after AddIconToList has returned, so it belongs to this call. A
    // result of -3 becomes -1; a result of 0 with gLastIconPosition at 4 becomes 4. The position
    // is narrowed to 16 bits.
    return AddIconToList(entry, list, position, 1) < 0 ? int16_t(-1) : int16_t(gLastIconPosition);
}

// The folder and name of a path, upper-cased, into the caller's buffers of
// APIPATH_TEXT_SIZE bytes (either may be null); the container separator in
// the path, or null.
const char* SplitPathUpperCell(const char* path, char* folder, char* name) {
    // The engine function writes into strings of any length; these locals take its results before
    // they are cut to the size of the caller's buffers.
    std::string f, n;
    const char* r = SplitPathUpper(path, &f, &n);
    // Folder and name get the same treatment, and a null buffer skips its own text only. The call
    // above has both strings filled in either case, so leaving out one buffer does not affect the
    // other.
    for (auto [out, text] : {std::pair{folder, &f}, std::pair{name, &n}}) {
        if (!out) continue;
        // One byte is kept for the closing zero. If the buffer size were 8, a text of 9 characters
        // would be cut to 7.
        size_t len = std::min(text->size(), size_t(APIPATH_TEXT_SIZE - 1));
        std::memcpy(out, text->data(), len);
        // The string's data is copied without its terminator, so the zero is set here; len is at
        // most the buffer size less one, which keeps it inside the buffer.
        out[len] = 0;
    }
    return r;
}

// A decimal number after blanks and quote characters.
const char* QuotedTextToInt(int32_t* out, const char* text) {
    while (text && (*text == ' ' || *text == '\t' || *text == '"' || *text == '\'')) ++text;
    // Blanks, tabs and both kinds of quote are skipped in any mixture, so for a text of two
    // blanks, a quote, 12 and a quote, DecimalToInt starts at the 1 and still has the closing
    // quote after the number. A null text passes the loop untouched and reaches DecimalToInt as
    // null.
    return DecimalToInt(out, text);
}

// Goes through Cell, so the signatures of the commands placed with it are not compared with a
// public type. A change to one of them has to be matched by hand in the public header.
#define FILECMD_CELL(name) Cell(&name)
// Placed without a type comparison, like the file commands above.
#define PROMPT_LOAD_DATA_SLOT_CELL Cell(&PromptLoadDataSlot)

// ---- folder and name texts ----------------------------------------------------------------

// The engine keeps its folders and names as strings; libraries get copies in
// fixed buffers, renewed before every entry call.
struct T_PATHCELL {
    // The number of the cell in the service table, by which PathText finds the row. It has to
    // equal the value of the matching APICELL constant used in InitApiVectors.
    int16_t cell;
    // Points at the string object and not at its characters, so each refresh sees the current text
    // even after the string has moved its storage.
    const std::string* source;  // null: a buffer no engine text fills
};
// Row i owns buffer i of gPathTexts. Cells 279 to 302 and 533 to 552 come in pairs, the folder
// first and the name one number higher. The save group from 533 has no rows for
// COMP_SYSTEM_MESSAGES and COMP_INTERFACE_IMAGES, so its numbers do not run parallel to the first
// group. Rows 163 and 556 to 560 have no source and are passed over by a refresh.
const T_PATHCELL kPathCells[] = {
    {163, nullptr},
    {275, &gDeviceDir},
    {277, &gDefaultDir},
    {278, &gLayoutFileName},
    {279, &gComponentDir[COMP_WORLD]},
    {280, &gComponentName[COMP_WORLD]},
    {281, &gComponentDir[COMP_SHAPES]},
    {282, &gComponentName[COMP_SHAPES]},
    {283, &gComponentDir[COMP_DATA]},
    {284, &gComponentName[COMP_DATA]},
    {285, &gComponentDir[COMP_SOUNDS]},
    {286, &gComponentName[COMP_SOUNDS]},
    {287, &gComponentDir[COMP_SYSTEM_MESSAGES]},
    {288, &gComponentName[COMP_SYSTEM_MESSAGES]},
    {289, &gComponentDir[COMP_WORLD_MESSAGES]},
    {290, &gComponentName[COMP_WORLD_MESSAGES]},
    {291, &gComponentDir[COMP_SYSTEM_RESOURCES]},
    {292, &gComponentName[COMP_SYSTEM_RESOURCES]},
    {293, &gComponentDir[COMP_WORLD_RESOURCES]},
    {294, &gComponentName[COMP_WORLD_RESOURCES]},
    {295, &gComponentDir[COMP_PALETTE]},
    {296, &gComponentName[COMP_PALETTE]},
    {297, &gComponentDir[COMP_INTERFACE_IMAGES]},
    {298, &gComponentName[COMP_INTERFACE_IMAGES]},
    {299, &gComponentDir[COMP_WORLD_IMAGES]},
    {300, &gComponentName[COMP_WORLD_IMAGES]},
    {301, &gComponentDir[COMP_FONT]},
    {302, &gComponentName[COMP_FONT]},
    {303, &gHomeDir},
    {304, &gConfigFileName},
    {531, &gLayoutSaveDir},
    {532, &gLayoutSaveName},
    {533, &gComponentSaveDir[COMP_WORLD]},
    {534, &gComponentSaveName[COMP_WORLD]},
    {535, &gComponentSaveDir[COMP_SHAPES]},
    {536, &gComponentSaveName[COMP_SHAPES]},
    {537, &gComponentSaveDir[COMP_DATA]},
    {538, &gComponentSaveName[COMP_DATA]},
    {539, &gComponentSaveDir[COMP_SOUNDS]},
    {540, &gComponentSaveName[COMP_SOUNDS]},
    {541, &gComponentSaveDir[COMP_WORLD_MESSAGES]},
    {542, &gComponentSaveName[COMP_WORLD_MESSAGES]},
    {543, &gComponentSaveDir[COMP_SYSTEM_RESOURCES]},
    {544, &gComponentSaveName[COMP_SYSTEM_RESOURCES]},
    {545, &gComponentSaveDir[COMP_WORLD_RESOURCES]},
    {546, &gComponentSaveName[COMP_WORLD_RESOURCES]},
    {547, &gComponentSaveDir[COMP_PALETTE]},
    {548, &gComponentSaveName[COMP_PALETTE]},
    {549, &gComponentSaveDir[COMP_WORLD_IMAGES]},
    {550, &gComponentSaveName[COMP_WORLD_IMAGES]},
    {551, &gComponentSaveDir[COMP_FONT]},
    {552, &gComponentSaveName[COMP_FONT]},
    {553, &gConfigFileDir},
    {554, &gConfigSaveName},
    {555, &gWorldFolder},
    {556, nullptr},
    {557, nullptr},
    {558, nullptr},
    {559, nullptr},
    {560, nullptr},
};
// Derived from the table, so a new row gets its buffer and its refresh without another change.
constexpr int kPathCellCount = int(sizeof kPathCells / sizeof kPathCells[0]);
// The buffers have static storage: they start out as empty texts and their addresses do not
// change, so a pointer a library took from a cell stays usable, and later refreshes show through
// it.
char gPathTexts[kPathCellCount][APIPATH_TEXT_SIZE];

// Finds the buffer for a cell number by searching the rows from the start; with a number entered
// twice, the first row wins. The address can be handed out before any text is in the buffer, which
// is why InitApiVectors may call this ahead of the first refresh.
void* PathText(int cell) {
    for (int i = 0; i < kPathCellCount; ++i)
        if (kPathCells[i].cell == cell) return gPathTexts[i];
    // Reached for a number without a row. In a build with assertions off the result is null, and
    // the cell then holds null.
    assert(false && "a folder or name cell without a buffer");
    return nullptr;
}

// Copies the engine's present folder and name strings into the buffers that libraries read. The
// copy runs one way, so a text that a library writes into a buffer with a source is lost at the
// next refresh, and the engine string is not changed by it.
void RefreshPathTexts() {
    for (int i = 0; i < kPathCellCount; ++i) {
        // A buffer without a source is left alone, so whatever was written into it through its
        // cell survives the refresh.
        if (!kPathCells[i].source) continue;
        const std::string& s = *kPathCells[i].source;
        // A text too long for the buffer is cut without notice, with one byte kept for the zero.
        size_t n = std::min(s.size(), size_t(APIPATH_TEXT_SIZE - 1));
        std::memcpy(gPathTexts[i], s.data(), n);
        // Only the new text and its zero are written. After a shorter text, the tail of the former
        // one is still behind the zero, so readers must stop at the zero.
        gPathTexts[i][n] = 0;
    }
}

// ---- callback and filled cells --------------------------------------------------------------

bool IsCallbackCell(int c) {
    // Callback cells may be called without a null test, because an unfilled one holds
    // ApiDoNothing. They are four single cells and two ranges, both ranges including their last
    // number. InitApiVectors and RestoreApiCells both rely on this test, so a new callback cell
    // has to be added here or it stays null and is not cleaned up.
    return c == APICELL_SPARE_CALLBACK56 || c == APICELL_SPARE_CALLBACK57 ||
           (c >= APICELL_FIRST_CALLBACK && c <= APICELL_LAST_CALLBACK) || c == APICELL_SPARE_CALLBACK408 ||
           c == APICELL_SPARE_CALLBACK426 || (c >= APICELL_FIRST_SPARE_CALLBACK && c <= APICELL_LAST_SPARE_CALLBACK);
}
// The second kind of cell that libraries fill. An empty one holds null and not the empty routine,
// so a caller has to test it first. The codec range includes its last cell, while the converter
// range stops just before the first drawing-exchange state cell.
bool IsFilledCell(int c) {
    return (c >= APICELL_IMAGE_CODEC_PREPARE && c <= APICELL_IMAGE_CODEC_LOAD_PALETTE) ||
           (c >= APICELL_FIRST_DXF_CONVERTER && c < APICELL_FIRST_DXF_STATE);
}

// ---- the C run-time table -------------------------------------------------------------------

// Results of type double come back as the address of a static of the function.
template <auto F, typename... A>
double* Boxed(A... a) {
    // Each combination of function and argument types has its own static, so a sine result is not
    // disturbed by a cosine call. A second sine call does overwrite it: to add two sines, a
    // library has to copy the first value before asking for the second.
    static double result;
    result = F(a...);
    return &result;
}
// std::sin and its relatives are overloaded, and a template argument must name one function. These
// plain functions fix the double version and give Boxed something definite to take.
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Asin(double x) { return std::asin(x); }
double Acos(double x) { return std::acos(x); }
double Atan(double x) { return std::atan(x); }
// The ordinate comes first, as in the C function.
double Atan2(double y, double x) { return std::atan2(y, x); }
double Sinh(double x) { return std::sinh(x); }
double Cosh(double x) { return std::cosh(x); }
double Tanh(double x) { return std::tanh(x); }
double Exp(double x) { return std::exp(x); }
double Log(double x) { return std::log(x); }
double Log10(double x) { return std::log10(x); }
double Pow(double x, double y) { return std::pow(x, y); }
double Sqrt(double x) { return std::sqrt(x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double Fabs(double x) { return std::fabs(x); }
double Ldexp(double x, int e) { return std::ldexp(x, e); }
// The exponent goes out through the pointer, while the fraction is the boxed result. For 8.0 the
// fraction is 0.5 and the exponent 4.
double Frexp(double x, int* e) { return std::frexp(x, e); }
// The whole part is stored through the pointer and the fraction is the result, both with the sign
// of x: -2.5 gives -2.0 and -0.5.
double Modf(double x, double* i) { return std::modf(x, i); }
double Fmod(double x, double y) { return std::fmod(x, y); }
double Atof(const char* s) { return std::atof(s); }
// A null end pointer is allowed, as in the C function; otherwise it receives the place where the
// number stopped.
double Strtod(const char* s, char** end) { return std::strtod(s, end); }
// The result is a minus b in seconds, so the later time goes first for a positive value.
double Difftime(time_t a, time_t b) { return std::difftime(a, b); }

// Two table entries hold the addresses of these, so a library reads them in the same way as a
// boxed result, through a pointer to double. They are ordinary writable variables.
double gZeroDoubles[2];
// Lets a library put a value of its own into the form that the boxed functions return. There is a
// single static for all callers, so the next call replaces the value.
double* BoxDouble(double x) {
    static double result;
    result = x;
    return &result;
}

// Stands in three neighbouring entries after the formatted output functions. The entries keep the
// later positions in place, and a call through one of them reports -1.
int MinusOne() { return -1; }
// The list is passed by address because va_list is an array type on some platforms and a plain
// value on others; a pointer has the same form on both. After the call the caller's list is used
// up and must not be read again before it is ended and restarted.
int Vprintf(const char* f, va_list* a) { return std::vprintf(f, *a); }
int Vfprintf(FILE* s, const char* f, va_list* a) { return std::vfprintf(s, f, *a); }
// There is no length limit, so the caller's buffer must hold the whole formatted text and its
// zero.
int Vsprintf(char* out, const char* f, va_list* a) { return std::vsprintf(out, f, *a); }
// A temporary file's name: the file is made at once, so the name cannot be
// taken by someone else between naming and opening.
char* Tmpnam(char* out) {
    // Used when the caller passes null. The next such call overwrites the name, so a library that
    // needs two names has to copy the first or pass its own buffers.
    static char name[32];
    char* target = out ? out : name;
    // The text takes 17 bytes with its zero, which is the least a caller's buffer must hold. It
    // has to be copied into writable memory because mkstemp replaces the six X characters in
    // place.
    std::strcpy(target, "/tmp/fwtmpXXXXXX");
    // mkstemp both chooses the name and creates the file. Only the name is wanted, so the
    // descriptor is closed again below; the empty file stays on disk until somebody removes it.
    int fd = ::mkstemp(target);
    // Without a file there is no usable name, so the caller gets null and not the half-finished
    // template.
    if (fd < 0) return nullptr;
    ::close(fd);
    return target;
}
// One line of at most 255 characters (the rest of a longer line stays unread).
char* Gets(char* out) {
    // The buffer must have room for 256 bytes, the zero included. Null comes back at end of input
    // with nothing read, or on a read error.
    if (!std::fgets(out, 256, stdin)) return nullptr;
    // strcspn gives the index of the newline, or the length when there is none, so a cut line or a
    // last line without a newline merely gets its zero written again. A line of three letters and
    // a newline has the zero put at index 3.
    out[std::strcspn(out, "\n")] = 0;
    return out;
}
// The character classes of the locale; values outside unsigned char and EOF
// are in no class.
template <int (*F)(int)>
int CharClass(int c) {
    // The C functions are undefined outside 0 to 255 and EOF. A library that passes a negative
    // plain char, say -23, gets 0 instead of a read outside the locale's tables. F is asked for
    // EOF as well.
    return (c == EOF || (c >= 0 && c <= 255)) ? F(c) : 0;
}
// The counterpart of CharClass for tolower and toupper: a value outside the permitted range has no
// other case, so it comes back unchanged and not as 0.
template <int (*F)(int)>
int CharCase(int c) {
    return (c == EOF || (c >= 0 && c <= 255)) ? F(c) : c;
}

// Writes the entries one after another from position 0. Since a position is nothing but a running
// count, an entry added or dropped in the middle shifts all that follow. Where a function cannot
// be placed directly, because it returns a double, is a macro or needs other arguments, one of the
// helpers above takes its place.
void FillCrtTable() {
    void** t = gCrtTable;
    int i = 0;
    // Captures i by reference, so each call stores at the current position and moves on by one.
    auto put = [&](void* p) { t[i++] = p; };
    put(Cell(static_cast<FILE* (*)(const char*, const char*)>(&std::fopen)));
    put(Cell(static_cast<FILE* (*)(const char*, const char*, FILE*)>(&std::freopen)));
    put(Cell(&std::fflush));
    put(Cell(&std::fclose));
    // The cast selects the function that removes a file; the standard library also has an
    // algorithm called std::remove, and the bare name could mean either.
    put(Cell(static_cast<int (*)(const char*)>(&std::remove)));
    put(Cell(&std::rename));
    put(Cell(&std::tmpfile));
    put(Cell(&Tmpnam));
    put(Cell(&std::setvbuf));
    put(Cell(&std::setbuf));
    put(Cell(&Vprintf));
    put(Cell(&Vfprintf));
    put(Cell(&Vsprintf));
    // Fills positions 13 to 15, which keeps fgetc at 16.
    for (int k = 0; k < 3; ++k) put(Cell(&MinusOne));
    put(Cell(&std::fgetc));
    put(Cell(&std::fgets));
    put(Cell(&std::fputc));
    put(Cell(&std::fputs));
    // getc and putc may be macros without a usable address. fgetc and fputc do the same work as
    // real functions, so each of them appears twice in the table.
    put(Cell(&std::fgetc));  // getc
    put(Cell(&std::getchar));
    put(Cell(&Gets));
    put(Cell(&std::fputc));  // putc
    put(Cell(&std::putchar));
    put(Cell(&std::puts));
    put(Cell(&std::ungetc));
    put(Cell(&std::fread));
    put(Cell(&std::fwrite));
    put(Cell(&std::fseek));
    put(Cell(&std::ftell));
    put(Cell(&std::rewind));
    put(Cell(&std::fgetpos));
    put(Cell(&std::fsetpos));
    put(Cell(&std::clearerr));
    put(Cell(&std::feof));
    put(Cell(&std::ferror));
    put(Cell(&std::perror));
    // Both templates yield functions from int to int, so one list can hold all thirteen. The list
    // order is the table order, positions 38 to 50.
    for (auto f : {&CharClass<isalnum>, &CharClass<isalpha>, &CharClass<iscntrl>, &CharClass<isdigit>,
                   &CharClass<isgraph>, &CharClass<islower>, &CharClass<isprint>, &CharClass<ispunct>,
                   &CharClass<isspace>, &CharClass<isupper>, &CharClass<isxdigit>, &CharCase<tolower>,
                   &CharCase<toupper>})
        put(Cell(f));
    put(Cell(&::strcpy));
    put(Cell(&::strncpy));
    put(Cell(&::strcat));
    put(Cell(&::strncat));
    put(Cell(&::strcmp));
    put(Cell(&::strncmp));
    // C++ has two versions of strchr, for const and for writable text, so the cast must pick one.
    // The same holds for the other search functions cast below.
    put(Cell(static_cast<char* (*)(char*, int)>(&::strchr)));
    put(Cell(static_cast<char* (*)(char*, int)>(&::strrchr)));
    put(Cell(&::strspn));
    put(Cell(&::strcspn));
    put(Cell(static_cast<char* (*)(char*, const char*)>(&::strpbrk)));
    put(Cell(static_cast<char* (*)(char*, const char*)>(&::strstr)));
    put(Cell(&::strlen));
    put(Cell(&::strerror));
    put(Cell(&::strtok));
    put(Cell(&::memcpy));
    put(Cell(&::memmove));
    put(Cell(&::memcmp));
    put(Cell(static_cast<void* (*)(void*, int, size_t)>(&::memchr)));
    put(Cell(&::memset));
    // From here to fmod the entries return the address of a double and not the double itself. Of
    // the conversions that follow, atof and strtod are boxed as well, while atoi, atol, strtol and
    // strtoul return their values directly.
    put(Cell(&Boxed<Sin, double>));
    put(Cell(&Boxed<Cos, double>));
    put(Cell(&Boxed<Tan, double>));
    put(Cell(&Boxed<Asin, double>));
    put(Cell(&Boxed<Acos, double>));
    put(Cell(&Boxed<Atan, double>));
    put(Cell(&Boxed<Atan2, double, double>));
    put(Cell(&Boxed<Sinh, double>));
    put(Cell(&Boxed<Cosh, double>));
    put(Cell(&Boxed<Tanh, double>));
    put(Cell(&Boxed<Exp, double>));
    put(Cell(&Boxed<Log, double>));
    put(Cell(&Boxed<Log10, double>));
    put(Cell(&Boxed<Pow, double, double>));
    put(Cell(&Boxed<Sqrt, double>));
    put(Cell(&Boxed<Ceil, double>));
    put(Cell(&Boxed<Floor, double>));
    put(Cell(&Boxed<Fabs, double>));
    put(Cell(&Boxed<Ldexp, double, int>));
    put(Cell(&Boxed<Frexp, double, int*>));
    put(Cell(&Boxed<Modf, double, double*>));
    put(Cell(&Boxed<Fmod, double, double>));
    put(Cell(&Boxed<Atof, const char*>));
    put(Cell(&::atoi));
    put(Cell(&::atol));
    put(Cell(&Boxed<Strtod, const char*, char**>));
    put(Cell(&::strtol));
    put(Cell(&::strtoul));
    put(Cell(&::rand));
    put(Cell(&::srand));
    // These four are the engine's own C allocator, so a block obtained through the table should be
    // resized and freed through the table too, whatever C library the device library was built
    // with.
    put(Cell(&::calloc));
    put(Cell(&::malloc));
    put(Cell(&::realloc));
    put(Cell(&::free));
    put(Cell(&::abort));
    // This is the C library's exit and not the engine's ExitProgram, which has a service cell of
    // its own.
    put(Cell(&::exit));
    put(Cell(&::atexit));
    put(Cell(&::system));
    put(Cell(&::getenv));
    put(Cell(&::bsearch));
    put(Cell(&::qsort));
    // abs, labs, div and ldiv can have further overloads in C++; the casts choose the versions
    // that match the C signatures.
    put(Cell(static_cast<int (*)(int)>(&::abs)));
    put(Cell(static_cast<long (*)(long)>(&::labs)));
    put(Cell(static_cast<div_t (*)(int, int)>(&::div)));
    put(Cell(static_cast<ldiv_t (*)(long, long)>(&::ldiv)));
    // No forwarder could be used here: the saved position would belong to the forwarder's own
    // frame, which is gone by the time longjmp is called.
    put(Cell(&::_setjmp));  // a real function: setjmp itself is a macro
    put(Cell(&::longjmp));
    put(Cell(&::signal));
    put(Cell(&::raise));
    put(Cell(&::clock));
    put(Cell(&::time));
    put(Cell(&Boxed<Difftime, time_t, time_t>));
    put(Cell(&::mktime));
    put(Cell(&::asctime));
    put(Cell(&::ctime));
    put(Cell(&::gmtime));
    put(Cell(&::strftime));
    // By now 128 entries are in, with strftime at 127. The check catches a missing or extra entry
    // before the zero doubles are placed, but not two entries in the wrong order.
    assert(i == CRT_ZERO_DOUBLE1);
    put(Cell(&gZeroDoubles[0]));
    put(Cell(&gZeroDoubles[1]));
    // Returns the address of its static like the boxed functions, but does no calculation.
    put(Cell(&BoxDouble));
    // The last entry went in at 130, so the count stands at 131. More entries than the table has
    // cells would already have been written past its end before this check, so kCrtTableCells must
    // grow along with any new entry.
    assert(i == CRTCELL_COUNT);
}

}  // namespace

// What an unfilled callback cell points to, so that calling it has no effect. Its address also
// serves as the mark for unfilled, which is how IsEmptyCallback recognises it.
void ApiDoNothing() {}

// Compares addresses only. Null is not the empty routine, so a null cell gives false; for filled
// cells, where null means empty, this test tells nothing.
bool IsEmptyCallback(const void* cell) { return cell == reinterpret_cast<const void*>(&ApiDoNothing); }

// Copies the whole table, so out must have room for kApiVectorCells pointers. One copy taken
// before a library fills its cells and one taken after show RestoreApiCells which cells it
// changed.
void SnapshotApiCells(void** out) { std::memcpy(out, gApiVectors, sizeof gApiVectors); }

// Takes a library's routines out of the cells that libraries may fill, so that no call goes into
// code about to be unloaded. Two tests are used: whether the address lies in the library, and
// whether the cell changed between two snapshots. The library must still be loaded when this runs,
// since dladdr cannot place an address in a module that has been closed. A null libraryBase
// switches off the first test, and a null snapshot the second.
void RestoreApiCells(const void* const* before, const void* const* after, const void* libraryBase) {
    for (int c = 0; c < kApiVectorCells; ++c) {
        bool callback = IsCallbackCell(c);
        // Service and variable cells are left as they are, even if the snapshots differ there.
        if (!callback && !IsFilledCell(c)) continue;
        // The same empty state that InitApiVectors leaves: the do-nothing routine for a callback,
        // null for a filled cell.
        void* initial = callback ? Cell(&ApiDoNothing) : nullptr;
        Dl_info where{};
        // dladdr gives the load address of the module that contains the routine. This test comes
        // first, so a cell pointing into the library gets its initial value and not the one in
        // before. The second test covers changed cells whose address lies elsewhere. Suppose
        // before holds A and after holds B: if the cell still holds B it returns to A, but if
        // somebody has since stored C, C stays.
        if (libraryBase && gApiVectors[c] && ::dladdr(gApiVectors[c], &where) && where.dli_fbase == libraryBase)
            gApiVectors[c] = initial;
        else if (before && after && after[c] != before[c] && gApiVectors[c] == after[c])
            gApiVectors[c] = const_cast<void*>(before[c]);
    }
}

// Fills the service cells, then puts the empty routine into callback cells that are still null,
// and last makes the path texts and the C table ready. Running it again writes the listed cells
// anew but does not put the empty routine over a callback that a library has already stored. A
// cell not listed here keeps what it had, which is null at the start because the table is static.
void InitApiVectors() {
    void** v = gApiVectors;
    v[APICELL_RESET_WORLD_FOR_RUN] = Svc<FWAPI_ResetWorldForRun>(&ResetWorldForRun);
    // Placed through Cell, so no public type is compared; the forwarder alone fixes the arguments.
    v[APICELL_RESET_PROGRAM_VARIABLES] = Cell(&ResetProgramVariablesCell);
    v[APICELL_BUILD_VIEWPOINT_TABLES] = Svc<FWAPI_BuildViewpointTables>(&BuildViewpointTables);
    v[APICELL_RENDER_VIEW] = Svc<FWAPI_RenderView>(&RenderView);
    // The five matrix cells take the forwarders and not the engine functions, whose record type
    // would fail the comparison in Svc.
    v[APICELL_MAT3_MULTIPLY] = Svc<FWAPI_Mat3Multiply>(&Mat3MultiplyCell);
    v[APICELL_MAT3_FROM_ANGLES_ZXY] = Svc<FWAPI_Mat3FromAnglesZXY>(&Mat3FromAnglesZXYCell);
    v[APICELL_MAT3_FROM_ANGLES_YXZ] = Svc<FWAPI_Mat3FromAnglesYXZ>(&Mat3FromAnglesYXZCell);
    v[APICELL_ROTATE_VECTOR16] = Svc<FWAPI_RotateVector16>(&RotateVector16Cell);
    v[APICELL_ROTATE_VECTOR32] = Svc<FWAPI_RotateVector32>(&RotateVector32Cell);
    v[APICELL_SORT_DRAWING_LIST] = Svc<FWAPI_SortDrawingList>(&SortDrawingList);
    v[APICELL_REPLAY_DRAWING_LIST] = Svc<FWAPI_ReplayDrawingList>(&ReplayDrawingList);
    v[APICELL_CLEAR_ALL_SCREENS] = Svc<FWAPI_ClearAllScreens>(&ClearAllScreens);
    v[APICELL_CLEAR_VIEW_BACKGROUND] = Svc<FWAPI_ClearViewBackground>(&ClearViewBackground);
    v[APICELL_PRESENT_FRAME] = Svc<FWAPI_PresentFrame>(&PresentFrame);
    v[APICELL_SCAN_CONVERT_POLYGON] = Svc<FWAPI_ScanConvertPolygon>(&ScanConvertPolygon);
    v[APICELL_FILL_RECT_2D] = Svc<FWAPI_FillRect2D>(&FillRect2D);
    v[APICELL_UPDATE_INSTRUMENTS] = Svc<FWAPI_UpdateInstruments>(&UpdateInstruments);
    v[APICELL_DRAW_TEXT_2D] = Svc<FWAPI_DrawText2D>(&DrawText2D);
    v[APICELL_RUN_DYNAMICS] = Svc<FWAPI_RunDynamics>(&RunDynamics);
    v[APICELL_STEP_VIEW_PATH] = Svc<FWAPI_StepViewPath>(&StepViewPath);
    v[APICELL_RUN_OBJECT_PROGRAMS] = Svc<FWAPI_RunObjectPrograms>(&RunObjectPrograms);
    v[APICELL_RUN_KPL_PROGRAM] = Svc<FWAPI_RunKplProgram>(&RunKplProgram);
    v[APICELL_PUSH_KPL_VALUE] = Svc<FWAPI_PushKplValue>(&PushKplValue);
    v[APICELL_PUSH_KPL_FLOAT] = Svc<FWAPI_PushKplFloat>(&PushKplFloat);
    v[APICELL_PUSH_KPL_POINTER] = Svc<FWAPI_PushKplPointer>(&PushKplPointer);
    v[APICELL_POP_KPL_VALUE] = Svc<FWAPI_PopKplValue>(&PopKplValue);
    v[APICELL_POP_KPL_FLOAT] = Svc<FWAPI_PopKplFloat>(&PopKplFloat);
    v[APICELL_READ_WHOLE_FILE] = Svc<FWAPI_ReadWholeFile>(&ReadWholeFile);
    v[APICELL_WRITE_WHOLE_FILE] = Svc<FWAPI_WriteWholeFile>(&WriteWholeFile);
    v[APICELL_GET_FILE_LENGTH] = Svc<FWAPI_GetFileLength>(&GetFileLength);
    v[APICELL_BUILD_FILE_SELECTOR_LIST] = Svc<FWAPI_BuildFileSelectorList>(&BuildFileSelectorList);
    v[APICELL_SELECT_FILE] = Svc<FWAPI_SelectFile>(&SelectFile);
    v[APICELL_SPLIT_PATH_UPPER] = Svc<FWAPI_SplitPathUpper>(&SplitPathUpperCell);
    v[APICELL_LOAD_CHUNK_FILE] = Svc<FWAPI_LoadChunkFile>(&LoadChunkFile);
    v[APICELL_SAVE_CHUNK_FILE] = Svc<FWAPI_SaveChunkFile>(&SaveChunkFile);
    v[APICELL_SAVE_WORLD_CONTAINER] = Svc<FWAPI_SaveWorldContainer>(&SaveWorldContainer);
    v[APICELL_GET_CHUNK_FILE_SIZE] = Svc<FWAPI_GetChunkFileSize>(&GetChunkFileSize);
    v[APICELL_RESOLVE_DATA_PATH] = Svc<FWAPI_ResolveDataPath>(&ResolveDataPath);
    // The three number-to-text functions share one public type, so exchanging two of them would
    // compile. The four text-to-number functions below are in the same position.
    v[APICELL_INT_TO_DECIMAL] = Svc<FWAPI_IntToText>(&IntToDecimal);
    v[APICELL_INT_TO_HEX] = Svc<FWAPI_IntToText>(&IntToHex);
    v[APICELL_INT_TO_BINARY] = Svc<FWAPI_IntToText>(&IntToBinary);
    v[APICELL_QUOTED_TEXT_TO_INT] = Svc<FWAPI_TextToInt>(&QuotedTextToInt);
    v[APICELL_DECIMAL_TO_INT] = Svc<FWAPI_TextToInt>(&DecimalToInt);
    v[APICELL_HEX_TO_INT] = Svc<FWAPI_TextToInt>(&HexToInt);
    v[APICELL_BINARY_TO_INT] = Svc<FWAPI_TextToInt>(&BinaryToInt);
    v[APICELL_RANDOM_NEXT] = Svc<FWAPI_RandomNext>(&RandomNext);
    v[APICELL_ARC_SIN_ANGLE] = Svc<FWAPI_ArcAngle>(&ArcSinAngle);
    v[APICELL_ARC_COS_ANGLE] = Svc<FWAPI_ArcAngle>(&ArcCosAngle);
    v[APICELL_ATAN2_ANGLE] = Svc<FWAPI_Atan2Angle>(&Atan2Angle);
    v[APICELL_PICK_AT_POINT] = Cell(&PickAtPoint);
    v[APICELL_LOCAL_TO_WORLD_POSITION] = Svc<FWAPI_LocalToWorldPosition>(&LocalToWorldPosition);
    v[APICELL_VECTOR_TO_ANGLES] = Svc<FWAPI_VectorToAngles>(&VectorToAngles);
    v[APICELL_GET_OBJECT_POINT] = Svc<FWAPI_GetObjectPoint>(&GetObjectPoint);
    v[APICELL_GO_TO_VIEWPOINT] = Svc<FWAPI_GoToViewpoint>(&GoToViewpoint);
    v[APICELL_PICK_FROM_LIST] = Svc<FWAPI_PickFromList>(&PickFromListCell);
    // The same function also fills the dialogue cell of that kind further down.
    v[APICELL_RETURN_ZERO] = Svc<FWAPI_ReturnZero>(&ReturnZero);
    v[APICELL_FIND_DIALOGUE_BY_NAME] = Svc<FWAPI_FindDialogueByName>(&FindDialogueByName);
    v[APICELL_MENU_CAPTIONS_FROM_DIALOGUE] = Svc<FWAPI_NameCall>(&MenuCaptionsFromDialogue);
    v[APICELL_RUN_DIALOGUE] = Svc<FWAPI_NameCall>(&RunDialogueCell);
    v[APICELL_RUN_DIALOGUE_AT_POINTER] = Svc<FWAPI_NameCall>(&RunDialogueAtPointer);
    // Deliberately the same forwarder as in the cell for running a dialogue, two lines up.
    v[APICELL_RUN_DIALOGUE_AGAIN] = Svc<FWAPI_NameCall>(&RunDialogueCell);
    v[APICELL_SHELL_EMPTY_HANDLER_1] = Cell(&ShellEmptyHandler1);
    v[APICELL_SHELL_EMPTY_HANDLER_3] = Cell(&ShellEmptyHandler3);
    v[APICELL_COMPILE_KPL] = Svc<FWAPI_CompileKpl>(&CompileKpl);
    v[APICELL_DECOMPILE_KPL] = Svc<FWAPI_DecompileKpl>(&DecompileKpl);
    v[APICELL_REPLACE_BLOCK_BYTES] = Svc<FWAPI_ReplaceBlockBytes>(&ReplaceBlockBytes);
    v[APICELL_POLL_INPUT] = Svc<FWAPI_PollInput>(&PollInput);
    v[APICELL_POST_EVENT] = Svc<FWAPI_PostEvent>(&PostEvent);
    v[APICELL_DRAIN_EVENTS] = Svc<FWAPI_DrainEvents>(&DrainEvents);
    v[APICELL_DISPATCH_FUNCTION_CODE] = Svc<FWAPI_DispatchFunctionCode>(&DispatchFunctionCode);
    v[APICELL_SHOW_POINTER] = Svc<FWAPI_PointerCall>(&ShowPointer);
    v[APICELL_HIDE_POINTER] = Svc<FWAPI_PointerCall>(&HidePointer);
    v[APICELL_EXIT_PROGRAM] = Svc<FWAPI_ExitProgram>(&ExitProgramCell);
    v[APICELL_GET_OBJECT_ATTR] = Svc<FWAPI_GetObjectAttr>(&GetObjectAttr);
    v[APICELL_REGISTER_KPL_FUNCTION] = Svc<FWAPI_RegisterKplFunction>(&RegisterKplFunction);
    v[APICELL_UNREGISTER_KPL_FUNCTION] = Svc<FWAPI_UnregisterKplFunction>(&UnregisterKplFunction);
    // From here most cells lead to variables. A cell holds the address of the engine's variable
    // and not a value taken now, so a library sees later changes and can write to it. Names
    // without an ampersand are arrays, whose cell points at the first element.
    v[APICELL_CURRENT_VIEW] = Cell(gCurrentView);
    v[APICELL_VIEW_VIEWPOINTS] = Cell(gViewViewpoints);
    v[APICELL_CURRENT_USER] = Cell(&gCurrentUser);
    v[APICELL_LOCAL_USER] = Cell(&gLocalUser);
    v[APICELL_MOUSE_STATE] = Cell(&gMouseState);
    v[APICELL_WINDOW_SYSTEM_IMAGE_TABLES] = Cell(gWindowSystemImageTables);
    v[APICELL_WINDOW_IMAGE_TABLES] = Cell(gWindowImageTables);
    // A null set on purpose: there is no variable behind this number, and a library has to test
    // the cell before reading through it. The loop at the end replaces nulls in callback cells
    // only.
    v[APICELL_INTERFACE_IMAGE_COUNT] = nullptr;
    v[APICELL_IMAGE_COUNT] = Cell(&gImageCount);
    v[APICELL_TIMING_STATUS] = Cell(&gTimingDeviceStatus);
    v[APICELL_MESSAGE_TEXT] = Cell(&gMessageText);
    v[APICELL_KPL_INSTRUCTION_START] = Cell(&gKplInstructionStart);
    // The plain message cells mean the world's message block; the system's block has cells of its
    // own further down.
    v[APICELL_MESSAGE_BLOCK] = Cell(&gWorldMessageBlock);
    v[APICELL_WORLD_BLOCK] = Cell(&gWorldBlock);
    v[APICELL_SHAPE_BLOCK] = Cell(&gShapeBlock);
    v[APICELL_LAYOUT_BLOCK] = Cell(&gLayoutBlock);
    v[APICELL_PALETTE_BLOCK] = Cell(&gPaletteBlock);
    v[APICELL_DATA_SLOT_DATA] = Cell(gDataSlots);
    // The names do not line up here: the system resource cell takes gResourceBlock, and the plain
    // resource cell takes gWorldResourceBlock. The capacity and used cells below follow the same
    // pairing, so the three must be changed together.
    v[APICELL_SYSTEM_RESOURCE_BLOCK] = Cell(&gResourceBlock);
    v[APICELL_RESOURCE_BLOCK] = Cell(&gWorldResourceBlock);
    v[APICELL_INTERFACE_IMAGE_BLOCK] = Cell(&gInterfaceImageBlock);
    v[APICELL_IMAGE_BLOCK] = Cell(&gImageBlock);
    v[APICELL_WINDOW_SAVE_BUFFERS] = Cell(gWindowSaveBuffers);
    v[APICELL_INTERFACE_IMAGE_WORK] = Cell(gWindowWorkBuffers);
    v[APICELL_DEVICE_IMAGE_DATA] = Cell(gDeviceImageTableInfo);
    v[APICELL_FONT_BLOCK] = Cell(&gFontBlock);
    v[APICELL_CONFIG_BLOCK] = Cell(&gConfigBlock);
    v[APICELL_UNDO_BUFFER] = Cell(&gUndoBuffer);
    v[APICELL_VIEW_PATH_DATA] = Cell(&gViewPathData);
    // A block's address, capacity and used length are separate variables behind separate cells. A
    // library has to read them through the cells each time and not keep the values, since a
    // variable may change between calls.
    v[APICELL_MESSAGE_BLOCK_CAPACITY] = Cell(&gWorldMessageBlockCapacity);
    v[APICELL_WORLD_BLOCK_CAPACITY] = Cell(&gWorldBlockCapacity);
    v[APICELL_SHAPE_BLOCK_CAPACITY] = Cell(&gShapeBlockCapacity);
    v[APICELL_LAYOUT_BLOCK_CAPACITY] = Cell(&gLayoutBlockCapacity);
    v[APICELL_PALETTE_BLOCK_CAPACITY] = Cell(&gPaletteBlockCapacity);
    v[APICELL_DATA_SLOT_CAPACITY] = Cell(gDataSlotCapacity);
    v[APICELL_SYSTEM_RESOURCE_BLOCK_CAPACITY] = Cell(&gResourceBlockCapacity);
    v[APICELL_RESOURCE_BLOCK_CAPACITY] = Cell(&gWorldResourceBlockCapacity);
    v[APICELL_INTERFACE_IMAGE_BLOCK_CAPACITY] = Cell(&gInterfaceImageBlockCapacity);
    v[APICELL_IMAGE_BLOCK_CAPACITY] = Cell(&gImageBlockCapacity);
    v[APICELL_FONT_BLOCK_CAPACITY] = Cell(&gFontBlockCapacity);
    v[APICELL_CONFIG_BLOCK_CAPACITY] = Cell(&gConfigBlockCapacity);
    v[APICELL_UNDO_BUFFER_SIZE] = Cell(&gUndoBufferSize);
    v[APICELL_VIEW_PATH_DATA_SIZE] = Cell(&gViewPathDataSize);
    v[APICELL_WORLD_RECORD_LIST] = Cell(&gWorldRecordList);
    v[APICELL_SHAPE_NAME_TABLE] = Cell(&gShapeNameTable);
    v[APICELL_DIALOGUE_DATA] = Cell(&gDialogueData);
    v[APICELL_DIRTY_FLAGS] = Cell(&gDirtyFlags);
    v[APICELL_UNDO_JOURNAL_TOP] = Cell(&gUndoJournalTop);
    v[APICELL_LAYOUT_BLOCK_USED] = Cell(&gLayoutBlockUsed);
    v[APICELL_WORLD_BLOCK_USED] = Cell(&gWorldBlockUsed);
    v[APICELL_SHAPE_BLOCK_USED] = Cell(&gShapeBlockUsed);
    v[APICELL_PALETTE_BLOCK_USED] = Cell(&gPaletteBlockUsed);
    v[APICELL_DATA_SLOT_LENGTH] = Cell(gDataSlotLength);
    v[APICELL_MESSAGE_BLOCK_USED] = Cell(&gWorldMessageBlockUsed);
    v[APICELL_SYSTEM_RESOURCE_BLOCK_USED] = Cell(&gResourceBlockUsed);
    v[APICELL_RESOURCE_BLOCK_USED] = Cell(&gWorldResourceBlockUsed);
    v[APICELL_INTERFACE_IMAGE_BLOCK_USED] = Cell(&gInterfaceImageBlockUsed);
    v[APICELL_IMAGE_BLOCK_USED] = Cell(&gImageBlockUsed);
    v[APICELL_FONT_BLOCK_USED] = Cell(&gFontBlockUsed);
    v[APICELL_CONFIG_BLOCK_USED] = Cell(&gConfigBlockUsed);
    v[APICELL_ICONS_DISABLED] = Cell(&gIconsDisabled);
    // Buffer 163 has no engine string behind it, so what it holds comes from whoever writes
    // through this cell.
    v[APICELL_LAST_DIALOGUE_NAME] = PathText(163);
    v[APICELL_PALETTE_RGB] = Cell(&gPaletteRgb);
    v[APICELL_PALETTE_COLOUR_INFO] = Cell(&gPaletteColourInfo);
    v[APICELL_PALETTE_SHADE_RANGES] = Cell(&gPaletteShadeRanges);
    v[APICELL_FRAME_EVENTS] = Cell(&gFrameEvents);
    v[APICELL_KPL_FLAGS] = Cell(gKplFlags);
    v[APICELL_COUNTERS] = Cell(gCounters);
    v[APICELL_INSTRUMENT_VARIABLES] = Cell(gInstrumentVariables);
    v[APICELL_INSTRUMENT_STYLES] = Cell(gInstrumentStyles);
    v[APICELL_MARK_FUNCTION_TABLE] = Cell(gMarkFunctionTable);
    v[APICELL_REGISTERED_COUNTS] = Cell(gRegisteredDeviceCounts);
    v[APICELL_DEVICE_OP_TABLES] = Cell(gDeviceOpTables);
    v[APICELL_SINE_TABLE] = Cell(gSineTable);
    v[APICELL_KPL_ERROR_MESSAGE_NUMBERS] = Cell(gKplErrorMessageNumbers);
    // A function among variables: this cell is called, while its neighbours are read through.
    v[APICELL_POP_KPL_POINTER] = Svc<FWAPI_PopKplPointer>(&PopKplPointer);
    v[APICELL_EVENT_RING] = Cell(gEventRing);
    v[APICELL_EVENT_WRITE_INDEX] = Cell(&gEventWriteIndex);
    v[APICELL_EVENT_READ_INDEX] = Cell(&gEventReadIndex);
    v[APICELL_DRAW_LIST_BUFFERS] = Cell(gDrawListBuffers);
    v[APICELL_DRAW_LIST_FRAME_START] = Cell(gDrawListFrameStart);
    v[APICELL_DRAW_LIST_WRITE_PTRS] = Cell(gDrawListWritePtrs);
    v[APICELL_DRAW_LIST_CAPACITY] = Cell(&gDrawListCapacity);
    v[APICELL_FACET_COUNT] = Cell(&gFacetCount);
    v[APICELL_SYSTEM_MESSAGE_BLOCK] = Cell(&gSystemMessageBlock);
    v[APICELL_SYSTEM_MESSAGE_BLOCK_CAPACITY] = Cell(&gSystemMessageBlockCapacity);
    v[APICELL_SYSTEM_MESSAGE_BLOCK_USED] = Cell(&gSystemMessageBlockUsed);
    v[APICELL_SOUND_BLOCK] = Cell(&gSoundBlock);
    v[APICELL_SOUND_BLOCK_CAPACITY] = Cell(&gSoundBlockCapacity);
    v[APICELL_SOUND_BLOCK_USED] = Cell(&gSoundBlockUsed);
    v[APICELL_CURRENT_SOUND_DEVICE] = Cell(&gCurrentSoundDevice);
    v[APICELL_STARTUP_CLEARED_WORD] = Cell(&gStartupClearedWord);
    v[APICELL_CURRENT_PALETTE_NUMBER] = Cell(&gPaletteNumber);
    v[APICELL_BACKGROUND_COLOUR] = Cell(&gBackgroundColour);
    v[APICELL_ACTIVATED_OBJECT] = Cell(&gActivatedObject);
    v[APICELL_INPUT_POLL_PERIOD] = Cell(&gInputPollPeriod);
    v[APICELL_TEXTURE_DETAIL] = Cell(&gTextureDetail);
    v[APICELL_VIEW_MATRIX] = Cell(&gViewMatrix);
    v[APICELL_SCREEN_TABLE] = Cell(gScreenTable);
    v[APICELL_INSTRUMENTS_DIRTY] = Cell(&gInstrumentsDirty);
    v[APICELL_AMBIENT_LIGHT] = Cell(&gAmbientLight);
    v[APICELL_INITIAL_AMBIENT_LIGHT] = Cell(&gInitialAmbientLight);
    v[APICELL_KPL_MSG_QUEUE_HEAD] = Cell(&gKplMessageHead);
    v[APICELL_KPL_MSG_QUEUE_TAIL] = nullptr;
    v[APICELL_KPL_MSG_FREE_LIST] = Cell(&gKplMessageFree);
    v[APICELL_KPL_IP] = Cell(&gKplIP);
    v[APICELL_KPL_LOCAL_FRAME] = Cell(&gKplLocalFrame);
    v[APICELL_KPL_RESUME_BLOCK] = Cell(&gKplResumeBlock);
    v[APICELL_KPL_STACK_DEPTH] = Cell(&gKplStackDepth);
    v[APICELL_KPL_LOOP_DEPTH] = Cell(&gKplLoopDepth);
    v[APICELL_KPL_FRAME_BASE] = Cell(&gKplFrameBase);
    v[APICELL_KPL_STATUS] = Cell(&gKplStatus);
    v[APICELL_KPL_STACK_TYPES] = Cell(&gKplStackTypes);
    v[APICELL_KPL_STACK_VALUES] = Cell(&gKplStackValues);
    v[APICELL_KPL_LOOP_STACK] = Cell(gKplLoopStack);
    v[APICELL_KPL_DEBUG_FLAGS] = Cell(&gKplDebugFlags);
    v[APICELL_KPL_RUN_KIND] = Cell(&gKplRunKind);
    v[APICELL_HORIZON_SKY_COLOUR] = Cell(&gHorizonSkyColour);
    v[APICELL_HORIZON_SKY_BANDS] = Cell(&gHorizonSkyBands);
    v[APICELL_HORIZON_SKY_BAND_STEP] = Cell(&gHorizonSkyBandStep);
    v[APICELL_HORIZON_GROUND_COLOUR] = Cell(&gHorizonGroundColour);
    v[APICELL_HORIZON_GROUND_BANDS] = Cell(&gHorizonGroundBands);
    v[APICELL_HORIZON_GROUND_BAND_STEP] = Cell(&gHorizonGroundBandStep);
    v[APICELL_BACKGROUND_MODE] = Cell(&gBackgroundMode);
    v[APICELL_DISPLAY_MODE] = Cell(&gDisplayMode);
    v[APICELL_CONFIG_DISPLAY_MODE] = Cell(&gConfigDisplayMode);
    v[APICELL_DEFAULT_TURN_STEP] = Cell(&gDefaultTurnStep);
    v[APICELL_DEFAULT_MOVE_STEP] = Cell(&gDefaultMoveStep);
    v[APICELL_VIEWPOINT_POINTS] = Cell(gViewpointPoints);
    v[APICELL_NUM_USERS] = Cell(&gNumUsers);
    v[APICELL_CURRENT_VIEWPOINT] = Cell(&gCurrentViewpoint);
    v[APICELL_VIEW_TYPE_NUMBER] = Cell(&gViewTypeNumber);
    v[APICELL_PICKED_OBJECT] = Cell(&gPickedObject);
    v[APICELL_FILE_SELECTOR_POSITION] = nullptr;
    v[APICELL_KEYBOARD_STATE] = Cell(&gKeyboardState);
    v[APICELL_KEYBOARD_DEVICE_RECORD] = Cell(&gKeyboardDeviceRecord);
    v[APICELL_PROPORTIONAL_DEVICE_HANDLERS] = Cell(gProportionalDeviceHandlers);
    v[APICELL_PROPORTIONAL_DEVICE_STATUS] = Cell(gProportionalDeviceStatus);
    // Each row of the table goes out as an array of its own, with kDevicesPerClass entries.
    v[APICELL_INPUT_DEVICE_TABLE1] = Cell(gInputDeviceTables[0]);
    v[APICELL_INPUT_DEVICE_TABLE2] = Cell(gInputDeviceTables[1]);
    v[APICELL_VIEW_TYPE_TABLE] = Cell(&gViewTypeTable);
    v[APICELL_CLOCK_YEAR] = Cell(&gClockYear);
    v[APICELL_CLOCK_MONTH] = Cell(&gClockMonth);
    v[APICELL_CLOCK_DAY] = Cell(&gClockDay);
    v[APICELL_CLOCK_HOURS] = Cell(&gClockHours);
    v[APICELL_CLOCK_MINUTES] = Cell(&gClockMinutes);
    v[APICELL_CLOCK_SECONDS] = Cell(&gClockSeconds);
    v[APICELL_LAYER_VISIBILITY] = Cell(gLayerVisibility);
    v[APICELL_DETAIL_LEVEL] = Cell(&gDetailLevel);
    v[APICELL_LIGHT_TABLE] = Cell(gLightTable);
    v[APICELL_EDITOR_LIGHT] = Cell(&gEditorLight);
    v[APICELL_LIGHT_COUNT] = Cell(&gLightCount);
    v[APICELL_EDITOR_KIND] = Cell(&gEditorKind);
    v[APICELL_COLOUR_GRID_MOVE] = Cell(&gColourGridMove);
    v[APICELL_COLOUR_GRID_ROW] = Cell(&gColourGridRow);
    v[APICELL_OUT_OF_MEMORY_FLAG] = Cell(&gOutOfMemoryFlag);
    v[APICELL_WORK_BUFFER] = Cell(&gDeviceScratch);
    v[APICELL_WORK_BUFFER_SIZE] = Cell(&gDeviceScratchSize);
    v[APICELL_EDITOR_CLIPBOARD] = Cell(&gClipboardData);
    v[APICELL_EDITOR_CLIPBOARD_KIND] = nullptr;
    v[APICELL_SOUND_EDITOR_WORD] = nullptr;
    v[APICELL_DATA_SLOT_PICTURE_FLAGS] = nullptr;
    // PathText is given the plain cell number, while the left side uses the constant; the two must
    // have the same value, and nothing here compares them. PathText(275) finds the row with cell
    // 275, whose source is gDeviceDir.
    v[APICELL_DEVICE_DIR] = PathText(275);
    v[APICELL_DEFAULT_DIR] = PathText(277);
    v[APICELL_LAYOUT_FILE_NAME] = PathText(278);
    v[APICELL_WORLD_FILE_DIR] = PathText(279);
    v[APICELL_WORLD_FILE_NAME] = PathText(280);
    v[APICELL_SHAPE_FILE_DIR] = PathText(281);
    v[APICELL_SHAPE_FILE_NAME] = PathText(282);
    v[APICELL_DATA_FILE_DIR] = PathText(283);
    v[APICELL_DATA_FILE_NAME] = PathText(284);
    v[APICELL_SOUND_FILE_DIR] = PathText(285);
    v[APICELL_SOUND_FILE_NAME] = PathText(286);
    v[APICELL_SYSTEM_MESSAGE_DIR] = PathText(287);
    v[APICELL_SYSTEM_MESSAGE_NAME] = PathText(288);
    // The plain message file cells lead to the rows of COMP_WORLD_MESSAGES, 289 and 290; the
    // system's own are 287 and 288, just above.
    v[APICELL_MESSAGE_FILE_DIR] = PathText(289);
    v[APICELL_MESSAGE_FILE_NAME] = PathText(290);
    v[APICELL_SYSTEM_RESOURCE_DIR] = PathText(291);
    v[APICELL_SYSTEM_RESOURCE_NAME] = PathText(292);
    v[APICELL_RESOURCE_FILE_DIR] = PathText(293);
    v[APICELL_RESOURCE_FILE_NAME] = PathText(294);
    v[APICELL_PALETTE_FILE_DIR] = PathText(295);
    v[APICELL_PALETTE_FILE_NAME] = PathText(296);
    v[APICELL_INTERFACE_IMAGE_DIR] = PathText(297);
    v[APICELL_INTERFACE_IMAGE_NAME] = PathText(298);
    // The sprite cells use the rows of COMP_WORLD_IMAGES, and the save cells 549 and 550 do the
    // same.
    v[APICELL_SPRITE_FILE_DIR] = PathText(299);
    v[APICELL_SPRITE_FILE_NAME] = PathText(300);
    v[APICELL_FONT_FILE_DIR] = PathText(301);
    v[APICELL_FONT_FILE_NAME] = PathText(302);
    v[APICELL_HOME_DIR] = PathText(303);
    v[APICELL_CONFIG_FILE_NAME] = PathText(304);
    v[APICELL_DATA_SLOT_NAMES] = nullptr;
    v[APICELL_SYSTEM_RESOURCE_COUNT] = nullptr;
    v[APICELL_RESOURCE_COUNT] = Cell(&gResourceCount);
    v[APICELL_CURRENT_MENU_NAME] = Cell(gCurrentMenuName);
    v[APICELL_SAVED_PALETTE] = nullptr;
    v[APICELL_PALETTE_DIALOGUE_SETTING] = nullptr;
    v[APICELL_PALETTE_DIRTY_FIRST] = Cell(&gPaletteDirtyFirst);
    v[APICELL_PALETTE_DIRTY_LAST] = Cell(&gPaletteDirtyLast);
    v[APICELL_PENDING_FRAME_EVENTS] = Cell(&gPendingFrameEvents);
    v[APICELL_TIMER_RECORD1] = Cell(&gTimerRecord1);
    v[APICELL_TIMER_RECORD2] = Cell(&gTimerRecord2);
    v[APICELL_TIMER_RECORD3] = Cell(&gTimerRecord3);
    v[APICELL_TIMER_RECORD4] = Cell(&gTimerRecord4);
    // A library may index this table with shape numbers up to APISHAPE_LAST_NUMBER; the check near
    // the top of the file keeps that limit equal to the engine's.
    v[APICELL_SHAPE_RECORD_INDEX] = Cell(gShapeRecordIndex);
    v[APICELL_MESSAGE_TABLE] = Cell(gMessageTable);
    v[APICELL_WORLD_MESSAGE_TABLE] = Cell(gWorldMessageTable);
    v[APICELL_COMMAND_NAME_TABLE] = Cell(gCommandNameTable);
    v[APICELL_COMMAND_NAME_COUNT] = Cell(&gCommandNameCount);
    v[APICELL_SWITCH_DISPLAY_MODE] = Svc<FWAPI_SwitchDisplayMode>(&SwitchDisplayMode);
    v[APICELL_ADD_MESSAGE_LINE] = Svc<FWAPI_AddMessageLine>(&AddMessageLine);
    v[APICELL_APPEND_DISPLAY_ITEM] = Svc<FWAPI_AppendDisplayItem>(&AppendDisplayItem);
    v[APICELL_QUEUE_RECT_2D] = Svc<FWAPI_QueueRect2D>(&QueueRect2D);
    // Has the same public type as drawing text directly, so a library can exchange one call for
    // the other without changing its arguments.
    v[APICELL_QUEUE_TEXT_2D] = Svc<FWAPI_DrawText2D>(&QueueText2D);
    v[APICELL_FORMAT_DIGITS] = Svc<FWAPI_FormatDigits>(&FormatDigits);
    v[APICELL_INT_SQRT] = Svc<FWAPI_IntSqrt>(&IntSqrt);
    v[APICELL_FILECMD_SAVE_WORLD] = FILECMD_CELL(FileCmd_SaveWorld);
    v[APICELL_FILECMD_LOAD_WORLD] = FILECMD_CELL(FileCmd_LoadWorld);
    v[APICELL_FILECMD_NEW_WORLD] = FILECMD_CELL(FileCmd_NewWorld);
    v[APICELL_FILECMD_SAVE_SHAPES] = FILECMD_CELL(FileCmd_SaveShapes);
    v[APICELL_FILECMD_LOAD_SHAPES] = FILECMD_CELL(FileCmd_LoadShapes);
    v[APICELL_FILECMD_NEW_SHAPES] = FILECMD_CELL(FileCmd_NewShapes);
    v[APICELL_FILECMD_SAVE_PALETTE] = FILECMD_CELL(FileCmd_SavePalette);
    v[APICELL_FILECMD_LOAD_PALETTE] = FILECMD_CELL(FileCmd_LoadPalette);
    v[APICELL_FILECMD_NEW_PALETTE] = FILECMD_CELL(FileCmd_NewPalette);
    v[APICELL_FILECMD_SAVE_SPRITES] = FILECMD_CELL(FileCmd_SaveSprites);
    v[APICELL_FILECMD_LOAD_SPRITES] = FILECMD_CELL(FileCmd_LoadSprites);
    v[APICELL_FILECMD_NEW_SPRITES] = FILECMD_CELL(FileCmd_NewSprites);
    v[APICELL_FILECMD_SAVE_RESOURCES] = FILECMD_CELL(FileCmd_SaveResources);
    v[APICELL_FILECMD_LOAD_RESOURCES] = FILECMD_CELL(FileCmd_LoadResources);
    v[APICELL_FILECMD_NEW_RESOURCES] = FILECMD_CELL(FileCmd_NewResources);
    v[APICELL_FILECMD_SAVE_MESSAGES] = FILECMD_CELL(FileCmd_SaveMessages);
    v[APICELL_FILECMD_LOAD_MESSAGES] = FILECMD_CELL(FileCmd_LoadMessages);
    v[APICELL_FILECMD_NEW_MESSAGES] = FILECMD_CELL(FileCmd_NewMessages);
    v[APICELL_FILECMD_SAVE_SOUNDS] = FILECMD_CELL(FileCmd_SaveSounds);
    v[APICELL_FILECMD_LOAD_SOUNDS] = FILECMD_CELL(FileCmd_LoadSounds);
    v[APICELL_FILECMD_NEW_SOUNDS] = FILECMD_CELL(FileCmd_NewSounds);
    v[APICELL_PROMPT_LOAD_DATA_SLOT] = PROMPT_LOAD_DATA_SLOT_CELL;
    v[APICELL_FILECMD_SAVE_LAYOUT] = FILECMD_CELL(FileCmd_SaveLayout);
    // Unlike the file commands above, this one goes through Svc, so its signature is compared with
    // the public type.
    v[APICELL_FILECMD_SAVE_CONFIG] = Svc<FWAPI_FileCommand>(&FileCmd_SaveConfig);
    v[APICELL_REQUEST_PRINT] = Svc<FWAPI_RequestPrint>(&RequestPrint);
    v[APICELL_OPEN_PRINT_DIALOG] = Svc<FWAPI_RequestPrint>(&OpenPrintDialog);
    v[APICELL_FIND_OBJECT_RECORD] = Svc<FWAPI_FindRecord>(&FindObjectRecord);
    v[APICELL_FIND_SHAPE_RECORD] = Svc<FWAPI_FindRecord>(&FindShapeRecord);
    v[APICELL_FIND_NUMBERED_RECORD] = Svc<FWAPI_FindNumberedRecord>(&FindNumberedRecord);
    v[APICELL_KPL_INSTRUCTION_LENGTH] = Svc<FWAPI_KplInstructionLength>(&KplInstructionLength);
    v[APICELL_RESET_UNDO_JOURNAL] = Svc<FWAPI_ResetUndoJournal>(&ResetUndoJournal);
    // Shares the public type of PostEvent, so the compiler would not notice if the two were
    // exchanged.
    v[APICELL_NOTE_LAST_EVENT_CODE] = Svc<FWAPI_PostEvent>(&NoteLastEventCode);
    // Each of these cells points at one element of gCurrentDevice, chosen by device class, and not
    // at the whole array. The serial class follows separately a few lines down.
    v[APICELL_CURRENT_KEYBOARD_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_KEYBOARD]);
    v[APICELL_CURRENT_POINTER_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_POINTING]);
    v[APICELL_CURRENT_CLASS2_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_UNKNOWN2]);
    v[APICELL_CURRENT_DISPLAY_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_DISPLAY]);
    v[APICELL_CURRENT_TIMING_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_TIMING]);
    v[APICELL_CURRENT_PROPORTIONAL_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_PROPORTIONAL]);
    v[APICELL_CURRENT_NETWORK_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_NETWORK]);
    v[APICELL_DEVICE_FLAGS] = Cell(gDeviceFlags);
    v[APICELL_DEVICE_DESCRIPTIONS] = Cell(gDeviceDescriptions);
    v[APICELL_DEVICE_NAMES] = Cell(gDeviceNames);
    v[APICELL_ACTIVE_UNITS] = Cell(gActiveDeviceUnits);
    v[APICELL_DEVICE_SETTINGS] = Cell(gDeviceSettings);
    v[APICELL_ACTIVE_COUNTS] = Cell(gActiveDeviceCounts);
    v[APICELL_DEVICE_TYPES] = Cell(gDeviceTypes);
    v[APICELL_VERSION_MAJOR] = Cell(&gEngineVersionMajor);
    v[APICELL_VERSION_MINOR] = Cell(&gEngineVersionMinor);
    v[APICELL_BLANK_TEXT] = Cell(gBlankText);
    v[APICELL_BUILD_DATE] = Cell(gBuildDateText);
    v[APICELL_DEVICE_PARAM_BLOCK] = Cell(&gDeviceParamBlock);
    v[APICELL_INPUT_CHANNEL_COUNTS] = Cell(gInputChannelCounts);
    v[APICELL_CURRENT_SERIAL_DEVICE] = Cell(&gCurrentDevice[DEVCLASS_SERIAL]);
    // The three device operation functions go in without a type comparison. Of the operation
    // records, only the sizes are compared, near the top of the file, so a change in the order of
    // the fields would pass unnoticed.
    v[APICELL_REGISTER_DEVICE_OPS] = Cell(&RegisterDeviceOps);
    v[APICELL_REPLACE_DEVICE_OPS] = Cell(&ReplaceDeviceOps);
    v[APICELL_SET_DEVICE_OP] = Cell(&SetDeviceOp);
    v[APICELL_ENGINE_STATE_FLAGS] = Cell(&gEngineStateFlags);
    v[APICELL_SAVED_ENGINE_STATE_FLAGS] = Cell(&gSavedEngineStateFlags);
    v[APICELL_POINTER_TRACK] = Cell(gPointerTrack);
    v[APICELL_STORE_PALETTE] = Svc<FWAPI_StorePalette>(&StorePalette);
    // The delete functions for numbered items share one public type, as do the store functions for
    // named ones, so a wrong pairing in this group would still compile. Match each cell with its
    // function by eye.
    v[APICELL_DELETE_PALETTE] = Svc<FWAPI_DeleteNumbered>(&DeletePalette);
    v[APICELL_ADD_OBJECT_RECORD] = Svc<FWAPI_StoreNamed>(&InsertObjectRecords);
    v[APICELL_DELETE_OBJECT_BY_NUMBER] = Svc<FWAPI_DeleteNumbered>(&DeleteObjectByNumber);
    v[APICELL_STORE_SHAPE_SLOT] = Svc<FWAPI_StoreNamed>(&StoreShapeSlot);
    v[APICELL_CLEAR_SHAPE_SLOT] = Svc<FWAPI_DeleteNumbered>(&ClearShapeSlot);
    v[APICELL_ADD_VIEW_RECORD] = Svc<FWAPI_AddViewRecord>(&AddViewRecord);
    v[APICELL_REMOVE_VIEW_RECORD] = Svc<FWAPI_DeleteNumbered>(&RemoveViewRecord);
    v[APICELL_SET_VIEW_LIST_ENTRY] = Svc<FWAPI_SetViewListEntry>(&SetViewListEntry);
    v[APICELL_CLEAR_VIEW_LIST_ENTRY] = Svc<FWAPI_ClearListEntry>(&ClearViewListEntry);
    // The forwarder is needed here for its result: a library gets the icon's position or -1.
    v[APICELL_ADD_ICON_TO_LIST] = Svc<FWAPI_AddIconToList>(&AddIconToListCell);
    v[APICELL_DELETE_ICON_FROM_LIST] = Svc<FWAPI_ClearListEntry>(&DeleteIconFromList);
    v[APICELL_STORE_IMAGE_SLOT] = Svc<FWAPI_StoreNamed>(&StoreImageSlot);
    v[APICELL_DELETE_IMAGE_SLOT] = Svc<FWAPI_DeleteNumbered>(&DeleteImageSlot);
    v[APICELL_ADD_RESOURCE_TO_WORLD] = Svc<FWAPI_AddResourceToWorld>(&AddResourceToWorld);
    v[APICELL_DELETE_RESOURCE_BY_NAME] = Svc<FWAPI_DeleteResourceByName>(&DeleteResourceByName);
    v[APICELL_STORE_SOUND_SLOT] = Svc<FWAPI_StoreNamed>(&StoreSoundSlot);
    v[APICELL_DELETE_SOUND_SLOT] = Svc<FWAPI_DeleteNumbered>(&DeleteSoundSlot);
    v[APICELL_DIALOGUE_RETURN_ZERO] = Svc<FWAPI_ReturnZero>(&ReturnZero);
    v[APICELL_LOADING_SLOT] = Cell(&gLoadingSlot);
    // Takes the forwarder that accepts the library's own record type, though no public type is
    // compared for the cell.
    v[APICELL_SET_LIBRARY_INFO] = Cell(&SetLibraryInfoCell);
    v[APICELL_FIND_LIBRARY_INFO] = Cell(&FindLibraryInfo);
    v[APICELL_LOADING_FROM_SCRIPT] = Cell(&gLoadingFromScript);
    // The public type is borrowed from the function that returns zero: only the signature is the
    // same, not the behaviour.
    v[APICELL_LOAD_IMAGE_CODEC_LIBRARY] = Svc<FWAPI_ReturnZero>(&LoadImageCodecLibrary);
    v[APICELL_COMPUTE_FFT] = Svc<FWAPI_ComputeFft>(&ComputeFft);
    v[APICELL_WORLD_CONFIG_FLAGS] = Cell(&gWorldConfigFlags);
    v[APICELL_ALERT_BOX] = Svc<FWAPI_AlertBox>(&AlertBoxCell);
    v[APICELL_GET_BACKSLASH_FIELD] = Svc<FWAPI_GetBackslashField>(&GetBackslashFieldCell);
    v[APICELL_KPL_OPCODE_HANDLERS] = Cell(gKplOpcodeHandlers);
    v[APICELL_KPL_EXTENSIONS] = Cell(gKplExtensions);
    v[APICELL_FRAME_WND] = Cell(&gMainFrameWnd);
    v[APICELL_VIEW_WND_COPY] = Cell(&gViewWndCopy);
    v[APICELL_DISPLAY_DESCRIPTOR_COPY] = nullptr;
    v[APICELL_NEW_TEXT_EDIT_RECORD] = Svc<FWAPI_NewTextEditRecord>(&NewTextEditRecord);
    v[APICELL_RUN_TEXT_EDITOR] = Svc<FWAPI_RunTextEditor>(&RunTextEditor);
    v[APICELL_INIT_TEXT_EDIT_RANGE] = Svc<FWAPI_InitTextEditRange>(&InitTextEditRange);
    // The cell's name and the function's name differ; the type comparison confirms that the
    // arguments agree.
    v[APICELL_INIT_TEXT_EDIT_FIND] = Svc<FWAPI_InitTextEditFind>(&SetTextEditMessage);
    v[APICELL_FREE_TEXT_EDIT_RECORD] = Svc<FWAPI_FreeTextEditRecord>(&FreeTextEditRecord);
    v[APICELL_CLOSE_DIALOGUE_BY_NAME] = Svc<FWAPI_NameCall>(&CloseDialogueByName);
    v[APICELL_HOST_WINDOW] = nullptr;
    v[APICELL_KPL_FILE_MODES] = nullptr;
    v[APICELL_EDITOR_DIALOG_WND] = nullptr;
    v[APICELL_ENVIRONMENT] = Cell(&gEnvironment);
    v[APICELL_ENVIRONMENT_SOURCE] = Cell(&gEnvironmentSource);
    v[APICELL_OBJECT_SHAPE_DIRTY] = Cell(gObjectShapeDirty);
    v[APICELL_SELECTED_OBJECT] = Cell(&gSelectedObject);
    v[APICELL_CNFG_SETTINGS] = Cell(&gCnfgSettings);
    v[APICELL_WORLD_VIEW_OPTIONS] = nullptr;
    v[APICELL_CPU_INFO] = Cell(&gCpuInfo);
    // The save folders and names have buffers apart from those of the loaded files, so a library
    // must choose the group it means. Each number again has to match the constant on its left.
    v[APICELL_LAYOUT_SAVE_DIR] = PathText(531);
    v[APICELL_LAYOUT_SAVE_NAME] = PathText(532);
    v[APICELL_WORLD_SAVE_DIR] = PathText(533);
    v[APICELL_WORLD_SAVE_NAME] = PathText(534);
    v[APICELL_SHAPE_SAVE_DIR] = PathText(535);
    v[APICELL_SHAPE_SAVE_NAME] = PathText(536);
    v[APICELL_DATA_FILE_DIR_AS_TYPED] = PathText(537);
    v[APICELL_DATA_FILE_NAME_AS_TYPED] = PathText(538);
    v[APICELL_SOUND_SAVE_DIR] = PathText(539);
    v[APICELL_SOUND_SAVE_NAME] = PathText(540);
    v[APICELL_MESSAGE_SAVE_DIR] = PathText(541);
    v[APICELL_MESSAGE_SAVE_NAME] = PathText(542);
    v[APICELL_SYSTEM_RESOURCE_SAVE_DIR] = PathText(543);
    v[APICELL_SYSTEM_RESOURCE_SAVE_NAME] = PathText(544);
    v[APICELL_RESOURCE_SAVE_DIR] = PathText(545);
    v[APICELL_RESOURCE_SAVE_NAME] = PathText(546);
    v[APICELL_PALETTE_SAVE_DIR] = PathText(547);
    v[APICELL_PALETTE_SAVE_NAME] = PathText(548);
    v[APICELL_SPRITE_SAVE_DIR] = PathText(549);
    v[APICELL_SPRITE_SAVE_NAME] = PathText(550);
    v[APICELL_FONT_SAVE_DIR] = PathText(551);
    v[APICELL_FONT_SAVE_NAME] = PathText(552);
    v[APICELL_CONFIG_FILE_DIR] = PathText(553);
    v[APICELL_CONFIG_SAVE_NAME] = PathText(554);
    // Filled from gWorldFolder at each refresh, whereas the name cell after it, 556, has no source
    // and keeps what is written into it.
    v[APICELL_STARTUP_DIR] = PathText(555);
    v[APICELL_STARTUP_NAME] = PathText(556);
    // The four spare cells give a library real buffers of APIPATH_TEXT_SIZE bytes that a refresh
    // does not overwrite.
    v[APICELL_SPARE_DIR1] = PathText(557);
    v[APICELL_SPARE_NAME1] = PathText(558);
    v[APICELL_SPARE_DIR2] = PathText(559);
    v[APICELL_SPARE_NAME2] = PathText(560);
    // The drawing-exchange host: its services and its state.
    v[APICELL_DXF_BUILD_SHAPES] = Svc<FWAPI_DxfBuildShapes>(&BuildDxfShapes);
    v[APICELL_DXF_ASK_INTERRUPTED] = Svc<FWAPI_DxfAskInterrupted>(&AskDxfInterrupted);
    v[APICELL_DXF_REPORT_ERROR] = Svc<FWAPI_DxfReportError>(&ReportDxfError);
    v[APICELL_DXF_OPEN_PROGRESS] = Svc<FWAPI_DxfProgress>(&OpenDxfProgress);
    v[APICELL_DXF_UPDATE_PROGRESS] = Svc<FWAPI_DxfProgress>(&UpdateDxfProgress);
    v[APICELL_DXF_CLOSE_PROGRESS] = Svc<FWAPI_DxfVoid>(&CloseDxfProgress);
    v[APICELL_DXF_FREE_ALL] = Svc<FWAPI_DxfVoid>(&DxfFreeAll);
    v[APICELL_DXF_RESET_STATE] = Svc<FWAPI_DxfResetState>(&ResetDxfState);
    // These allocation cells belong with DXF_FREE and DXF_FREE_ALL below; the engine's general
    // FreeMemory goes out under a separate cell.
    v[APICELL_DXF_ALLOC] = Svc<FWAPI_DxfAlloc>(&DxfAlloc);
    v[APICELL_DXF_REALLOC] = Svc<FWAPI_DxfRealloc>(&DxfRealloc);
    v[APICELL_DXF_FIND_BLOCK] = Svc<FWAPI_DxfFindBlock>(&FindDxfBlock);
    v[APICELL_DXF_EXPAND_BLOCK_INSERT] = Svc<FWAPI_DxfExpandBlockInsert>(&ExpandDxfBlockInsert);
    v[APICELL_DXF_FREE] = Svc<FWAPI_DxfFree>(&DxfFree);
    v[APICELL_DXF_SHOW_STATUS] = Svc<FWAPI_DxfShowStatus>(&ShowDxfStatus);
    v[APICELL_DXF_NEAREST_COLOUR] = Svc<FWAPI_DxfNearestColour>(&NearestPaletteColour);
    v[APICELL_DXF_ADD_FACET] = Svc<FWAPI_DxfAddFacet>(&AddDxfFacet);
    v[APICELL_DXF_REMOVE_FACET] = Svc<FWAPI_DxfRemoveNumbered>(&RemoveDxfFacet);
    v[APICELL_DXF_ADD_LAYER] = Svc<FWAPI_DxfAddRecord>(&AddDxfLayer);
    v[APICELL_DXF_REMOVE_LAYER] = Svc<FWAPI_DxfRemoveNumbered>(&RemoveDxfLayer);
    v[APICELL_DXF_ADD_BLOCK] = Svc<FWAPI_DxfAddRecord>(&AddDxfBlock);
    // Deleting a block and adding an insert both use the public type of the block search, so three
    // different actions share one signature and the compiler cannot tell them apart.
    v[APICELL_DXF_DELETE_BLOCK] = Svc<FWAPI_DxfFindBlock>(&DeleteDxfBlock);
    v[APICELL_DXF_ADD_INSERT] = Svc<FWAPI_DxfFindBlock>(&AddDxfInsert);
    v[APICELL_DXF_REMOVE_INSERT] = Svc<FWAPI_DxfRemoveInsert>(&RemoveDxfInsert);
    v[APICELL_DXF_OUTPUT_CHUNK] = Svc<FWAPI_DxfOutputChunk>(&DxfOutputChunk);
    // Calls FreeMemory, not DxfFree. The two cells are not interchangeable: a block should be
    // released by the function that belongs to its allocator.
    v[APICELL_FREE_ENGINE_BLOCK] = Svc<FWAPI_FreeEngineBlock>(&FreeMemory);
    v[APICELL_DXF_PROGRESS_MODE] = Cell(&gDxfProgressMode);
    v[APICELL_DXF_ARC_STEPS] = Cell(&gDxfArcSteps);
    v[APICELL_DXF_FACET_COUNT] = Cell(&gDxfFacetCount);
    v[APICELL_DXF_FACETS] = Cell(&gDxfFacets);
    v[APICELL_DXF_SUBDIVISION] = Cell(gDxfSubdivision);
    v[APICELL_DXF_ITEM_NAME] = Cell(gDxfItemName);
    v[APICELL_DXF_BLOCKS] = Cell(&gDxfBlocks);
    v[APICELL_DXF_BUILT_BLOCKS] = Cell(&gDxfBuiltBlocks);
    v[APICELL_DXF_UNIT_SCALE] = Cell(&gDxfUnitScale);
    v[APICELL_DXF_LAYERS] = Cell(&gDxfLayers);
    v[APICELL_DXF_LAYER_COUNT] = Cell(&gDxfLayerCount);
    v[APICELL_DXF_LAST_OBJECT] = Cell(&gDxfLastObject);
    // The three offsets take consecutive cells. Only X has a constant; Y and Z are reached by
    // adding 1 and 2, so the two numbers after it must stay free of other uses.
    v[APICELL_DXF_INSERT_OFFSET_X] = Cell(&gDxfInsertOffsetX);
    v[APICELL_DXF_INSERT_OFFSET_X + 1] = Cell(&gDxfInsertOffsetY);
    v[APICELL_DXF_INSERT_OFFSET_X + 2] = Cell(&gDxfInsertOffsetZ);
    v[APICELL_DXF_ACTIVITY] = Cell(&gDxfActivity);
    v[APICELL_DXF_OPTIONS] = Cell(&gDxfOptions);
    v[APICELL_DXF_PERCENT] = Cell(&gDxfPercent);
    // Callback cells a library has not filled hold the empty routine.
    for (int c = 0; c < kApiVectorCells; ++c)
        if (IsCallbackCell(c) && !v[c]) v[c] = Cell(&ApiDoNothing);
    // The path cells already hold their buffer addresses, and this puts the first texts into them.
    // Without it the buffers would be empty until the next refresh.
    RefreshPathTexts();
    // Independent of the service table; it comes last, and both tables are complete when
    // InitApiVectors returns.
    FillCrtTable();
}
