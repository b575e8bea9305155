// The C-style string functions of the language on NUL-terminated strings in
// string variables or literals: conversions, copying and appending,
// comparing, searching and measuring.
//
// Every source is read up to its NUL or to the end of the variable (or
// literal) holding it, whichever comes first. Every write is checked before
// it is made: a result that would pass the end of the destination variable,
// or land in the program's code (a literal), writes nothing and ends the run
// (KplWriteBytes). A null string argument makes a function answer 0 or the
// null string; a function that finds nothing answers the null string (tag
// 0x50).
#include <algorithm>
#include <cassert>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/arena.h"
#include "engine/core/fixed_math.h"
#include "engine/core/message_numbers.h"
#include "engine/core/message_table.h"
#include "engine/kpl/kpl_builtins.h"
#include "engine/kpl/kpl_local.h"

namespace {

void PushNullString() { KplPush(KPLTYPE_NULL_STRING, 0); }
void PushString(Ref32 p) { KplPush(KPLTYPE_STRING, int32_t(p)); }

// Pops n string arguments (the last on top) into p[0..n-1]; false when one is
// null or a pop failed.
bool PopStrings(Ref32* p, int32_t n) {
    bool all = true;
    for (int32_t i = n - 1; i >= 0; --i) {
        p[i] = PopKplString();
        all = all && p[i] != 0;
    }
    return all && gKplStatus > 0;
}

// Reads the texts of n string arguments; false when one is unreadable.
bool ReadAll(const Ref32* p, std::string* text, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (!KplReadText(p[i], &text[i])) return false;
    return true;
}

// The longest decimal text of a 32-bit value: "-2147483648".
constexpr int kLongDecimalDigits = 11;

// C's size_t view of a count: a negative one is larger than any text.
size_t Count(int32_t n) { return n < 0 ? SIZE_MAX : size_t(n); }

// ---- conversions ---------------------------------------------------------------------------------
void OpAtof() {
    Ref32 p;
    std::string s;
    if (!PopStrings(&p, 1) || !ReadAll(&p, &s, 1)) return KplPush(KPLTYPE_FLOAT, 0);
    KplPush(KPLTYPE_FLOAT, KplFloatToBits(float(std::strtod(s.c_str(), nullptr))));
}

// atol: the value held to the 32-bit range.
void OpAtol() {
    Ref32 p;
    std::string s;
    if (!PopStrings(&p, 1) || !ReadAll(&p, &s, 1)) return KplPushInt(0);
    long long v = std::strtoll(s.c_str(), nullptr, 10);
    KplPushInt(Clamp32(v));
}

// Writes `text` and its NUL into the buffer and answers the buffer.
void WriteString(Ref32 buffer, const std::string& text) {
    if (KplWriteBytes(buffer, text.c_str(), int32_t(text.size()) + 1)) PushString(buffer);
}

void OpFtoa() {
    float x = PopKplFloat(KPLTYPE_FLOAT);
    Ref32 buffer;
    if (!PopStrings(&buffer, 1)) return PushNullString();
    WriteString(buffer, FormatChecked(Msg(MSG_FLOAT_FORMAT), {double(x)}));
}

// ltoa: the number in the message file's integer format; the shipped plain
// "%d" is written directly, as printf would write it.
void OpLtoa() {
    int32_t n = KplPopInt();
    Ref32 buffer;
    if (!PopStrings(&buffer, 1)) return PushNullString();
    const char* format = Msg(MSG_INTEGER_FORMAT);
    if (std::strcmp(format, "%d") != 0) return WriteString(buffer, FormatChecked(format, {n}));
    char text[kLongDecimalDigits + 1];
    const std::to_chars_result end = std::to_chars(text, text + kLongDecimalDigits, n);
    assert(end.ec == std::errc());
    *end.ptr = 0;
    if (KplWriteBytes(buffer, text, int32_t(end.ptr - text) + 1)) PushString(buffer);
}

// ---- copying and appending ---------------------------------------------------------------------------
void OpStrcpy() {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2)) return PushNullString();
    if (!KplReadText(p[1], &s[1])) return;
    WriteString(p[0], s[1]);
}

// strncpy(d, s, n): n bytes: the text's first n characters, then NULs.
void OpStrncpy() {
    int32_t n = KplPopInt();
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2)) return PushNullString();
    if (!KplReadText(p[1], &s[1])) return;
    if (n < 0) {  // a count beyond any variable
        gKplStatus = KPLERR_NOT_REFERENCE;
        return;
    }
    if (KplWritePadded(p[0], s[1], n)) PushString(p[0]);
}

// strcat(d, s), strncat(d, s, n): the text (at most n characters) and a NUL
// after the destination's text.
void Append(size_t limit) {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2)) return PushNullString();
    if (!ReadAll(p, s, 2)) return;
    std::string tail = s[1].substr(0, std::min(limit, s[1].size()));
    int32_t at = int32_t(s[0].size());
    if (KplWriteBytes(p[0] + Ref32(at), tail.c_str(), int32_t(tail.size()) + 1)) PushString(p[0]);
}
void OpStrcat() { Append(SIZE_MAX); }
void OpStrncat() {
    int32_t n = KplPopInt();
    Append(Count(n));
}

// ---- comparing ----------------------------------------------------------------------------------------
int32_t Compare(const std::string& a, const std::string& b, size_t limit) {
    int r = std::strncmp(a.c_str(), b.c_str(), limit);
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

void OpStrcmp() {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2) || !ReadAll(p, s, 2)) return KplPushInt(0);
    KplPushInt(Compare(s[0], s[1], SIZE_MAX));
}

void OpStrncmp() {
    int32_t n = KplPopInt();
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2) || !ReadAll(p, s, 2)) return KplPushInt(0);
    KplPushInt(Compare(s[0], s[1], Count(n)));
}

// ---- searching and measuring -----------------------------------------------------------------------
void OpStrlen() {
    Ref32 p;
    std::string s;
    if (!PopStrings(&p, 1) || !ReadAll(&p, &s, 1)) return KplPushInt(0);
    KplPushInt(int32_t(s.size()));
}

// strchr(s, c), strrchr(s, c): the character's first or last place; the NUL
// itself is found at the text's end (when the text has its NUL).
template <bool last>
void OpFindChar() {
    auto c = char(KplPopInt());
    Ref32 p;
    std::string s;
    if (!PopStrings(&p, 1) || !ReadAll(&p, &s, 1)) return PushNullString();
    size_t at;
    if (c == 0) {
        at = int32_t(s.size()) < KplReadableBytes(p) ? s.size() : std::string::npos;
    } else {
        at = last ? s.rfind(c) : s.find(c);
    }
    if (at == std::string::npos) return PushNullString();
    PushString(p + Ref32(at));
}

// strspn, strcspn: the length of the first run made of (not made of) the set.
template <bool inSet>
void OpSpan() {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2) || !ReadAll(p, s, 2)) return KplPushInt(0);
    size_t n = inSet ? s[0].find_first_not_of(s[1]) : s[0].find_first_of(s[1]);
    KplPushInt(int32_t(n == std::string::npos ? s[0].size() : n));
}

void OpStrpbrk() {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2) || !ReadAll(p, s, 2)) return PushNullString();
    size_t at = s[0].find_first_of(s[1]);
    if (at == std::string::npos) return PushNullString();
    PushString(p[0] + Ref32(at));
}

void OpStrstr() {
    Ref32 p[2];
    std::string s[2];
    if (!PopStrings(p, 2) || !ReadAll(p, s, 2)) return PushNullString();
    size_t at = s[0].find(s[1]);
    if (at == std::string::npos) return PushNullString();
    PushString(p[0] + Ref32(at));
}

}  // namespace

void InstallKplStringBuiltins(KplHandler* t) {
    t[668] = OpAtof;
    t[669] = OpAtol;
    t[670] = OpFtoa;
    t[671] = OpLtoa;
    t[672] = OpStrcat;
    t[673] = OpFindChar<false>;
    t[674] = OpStrcmp;
    t[675] = OpStrcpy;
    t[676] = OpSpan<false>;
    t[677] = OpStrlen;
    t[678] = OpStrncat;
    t[679] = OpStrncmp;
    t[680] = OpStrncpy;
    t[681] = OpStrpbrk;
    t[682] = OpFindChar<true>;
    t[683] = OpSpan<true>;
    t[684] = OpStrstr;
}
