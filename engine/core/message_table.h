// The engine's numbered texts. Entries 0 to 138 are built in; from 139 on they
// come from the system message file. Reading a message that no file supplied
// gives an empty text, never a null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int kMessageCount = 4000;
constexpr int kFirstFileMessage = 139;

extern const char* gMessageTable[kMessageCount];

// The text of message number `message` (MSG_, engine/core/message_numbers.h);
// "" for a number outside the table or an entry nobody filled.
const char* Msg(int message);

// Points every entry at its built-in text (0-138) or at "" (139 on).
void ResetMessageTable();

// Fills the table from a MESS chunk (records from byte 256: int16 number,
// int16 record length including the 4-byte head, zero-terminated text; a
// negative number ends the list). Numbers of kMessageCount and above are skipped.
// A record whose length runs past `size`, is shorter than its head, or whose
// text has no terminator inside the record ends the walk: returns -1 then, with
// the entries read so far kept. Otherwise the number of records taken.
// The texts stay inside `block`, which must outlive their use.
int32_t FillMessageTable(const uint8_t* block, size_t size);

// printf-style formatting of a format that came from a data file. `kinds`
// names the arguments the caller passes, one letter each: 'd' a signed
// integer, 'u' an unsigned one, 's' a text, 'f' a floating-point number.
// A conversion that does not fit the next argument, or runs past the
// arguments, is written as it stands instead of being applied.
struct FormatArg {
    char kind;
    long long i;
    double f;
    const char* s;
    FormatArg(int v) : kind('d'), i(v), f(0), s(nullptr) {}
    FormatArg(long v) : kind('d'), i(v), f(0), s(nullptr) {}
    FormatArg(long long v) : kind('d'), i(v), f(0), s(nullptr) {}
    FormatArg(unsigned v) : kind('u'), i(v), f(0), s(nullptr) {}
    FormatArg(unsigned long v) : kind('u'), i(static_cast<long long>(v)), f(0), s(nullptr) {}
    FormatArg(double v) : kind('f'), i(0), f(v), s(nullptr) {}
    FormatArg(const char* v) : kind('s'), i(0), f(0), s(v ? v : "") {}
};
std::string FormatChecked(const char* format, std::initializer_list<FormatArg> args);

// The same into a fixed buffer (always terminated); returns the length written.
int FormatCheckedInto(char* out, size_t size, const char* format, std::initializer_list<FormatArg> args);
