#include "engine/kpl/kpl_compiler.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/kpl/kpl_local.h"

int32_t gKplCompileErrorOffset;

namespace {

const char* const kErrorTexts[] = {
    "ERROR: Unknown word",                             // 19
    "ERROR: Control element in wrong place",           // 20
    "ERROR: Illegal procedure name",                   // 21
    "ERROR: Illegal parameters for resume",            // 22
    "ERROR: Cannot initialise variable",               // 23
    "ERROR: Table entry must be decimal",              // 24
    "ERROR: Illegal object number",                    // 25
    "ERROR: Cannot assign to this expression",         // 26
    "ERROR: Expecting ';'",                            // 27
    "ERROR: Expression syntax wrong",                  // 28
    "ERROR: Mismatched brackets",                      // 29
    "ERROR: Incorrect argument type",                  // 30
    "ERROR: Expecting ','",                            // 31
    "ERROR: Not a valid variable name",                // 32
    "ERROR: Expecting '\"'",                           // 33
    "ERROR: Expecting '('",                            // 34
    "ERROR: Expecting ')'",                            // 35
    "ERROR: Expecting numeric expression",             // 36
    "ERROR: Expecting object number",                  // 37
    "ERROR: Expecting variable address",               // 38
    "ERROR: Expecting pointer",                        // 39
    "ERROR: Return not inside procedure definition",   // 40
    "ERROR: Cannot index this expression",             // 41
    "ERROR: Expecting ']'",                            // 42
    "ERROR: Illegal number of return values",          // 43
    "ERROR: Illegal value of arguments",               // 44
    "ERROR: Expecting ':'",                            // 45
    "ERROR: Expecting '{'",                            // 46
    "ERROR: Expecting '}'",                            // 47
    "ERROR: Unknown error",                            // 48
};

// Static types: KPLARG values; 0x1000 alone means "no value", on a
// reference it means the reference was written with '&'.
constexpr uint16_t kNoValue = 0x1000;
constexpr uint16_t kAmp = 0x1000;

constexpr int kMaxConstructs = 15;  // open constructs (block stack of 16 with its bottom marker)
constexpr int kMaxDepth = 200;      // nesting of braces, parentheses and operands
constexpr int kMaxOperators = 32;   // operator stack
constexpr int kMaxProcedures = 64;
constexpr int kMaxTableEntries = 255;
constexpr int kInitAreaSize = 32768;

struct Failure {
    int32_t code;
    int32_t pos;
};

enum ConstructKind { kIf, kDo, kWhile, kRepeat, kProcedure, kSwitch, kCase };

struct Construct {
    ConstructKind kind;
    std::vector<int32_t> breaks;  // displacement fields of exit/break
};

struct Variable {
    uint8_t type;    // descriptor type
    int32_t count;   // 0 scalar, else elements
    char name[9];
};

struct Comment {
    int32_t offset;
    std::string text;
};

// What an operand left behind before the compiler decides whether to read it.
struct Base {
    uint16_t type;       // static type as it stands (value type for readable bases once read)
    uint16_t refType;    // type of the unread reference
    bool readable;       // a reference the compiler reads at once (113) unless '&' or '[' follows
    bool isRef;          // already a reference (arrays), usable with '&'
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsWordChar(char c) { return IsWordStart(c) || IsDigit(c); }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int NameLength(const uint8_t* r) {
    int n = 0;
    while (n < kKplNameLength && r[n]) ++n;
    return n;
}

// Records the lexer finds by name (not the literal forms, statement forms,
// hidden duplicates, `end` or free placeholders).
bool Nameable(const uint8_t* r) {
    int32_t kind = KplKeywordKind(r), cls = KplKeywordClass(r), op = KplKeywordOpcode(r);
    if (r[0] == 0) return false;
    if (kind == KPLKIND_STATEMENT_ASSIGN || kind == KPLKIND_HIDDEN || kind == KPLKIND_RESERVED) return false;
    if (cls == KPLCLASS_STRING || cls == KPLCLASS_OBJECT_LITERAL || (cls >= KPLCLASS_ZERO && cls <= KPLCLASS_ZERO + 2))
        return false;
    if (cls >= KPLCLASS_FIXED_LITERAL && cls <= KPLCLASS_BINARY_LITERAL + 3) return false;
    if (op == 43 || op == 44) return false;  // -1, -2: read as numbers
    return true;
}

bool OperandKind(const uint8_t* r) {
    int32_t k = KplKeywordKind(r);
    if (KplKeywordIsOperator(r) && KplKeywordArgCount(r) == 1) return true;  // prefix operators, `~~` too
    return k < 0x88 || k == 0x100 || k == 0x101 || k == KPLKIND_VARIABLE;
}

bool BinaryKind(const uint8_t* r) {
    if (KplKeywordArgCount(r) != 2) return false;
    if (KplKeywordIsOperator(r)) return KplKeywordPrecedence(r) >= 8 && KplKeywordResults(r) == 1;
    int32_t k = KplKeywordKind(r);
    return KplKeywordClass(r) == KPLCLASS_ORDINARY && (k == 0 || k == 0x100 || k == 0x101 || k == KPLKIND_VARIABLE);
}

class Compiler {
public:
    Compiler(const char* src, int32_t len) : src_(src), len_(len) {}

    void Run();

    std::vector<uint8_t> code;
    std::vector<Comment> comments;
    std::vector<std::pair<uint8_t, std::string>> names;
    bool anything = false;
    int32_t pos_ = 0;

private:
    const char* src_;
    int32_t len_;
    int32_t scanEnd_ = 0;  // comments before this position are recorded
    int32_t lastTokenEnd_ = 0;
    int32_t blockStart_ = 0;
    int32_t procHeader_ = -1;
    int32_t procResults_ = 255;
    int32_t varOffset_ = 0;
    int32_t depth_ = 0;
    int32_t braces_ = 0;
    int32_t lastRead_ = -1;  // index of an automatic read (113) that may be taken back
    std::vector<Construct> constructs_;
    std::vector<Variable> vars_;
    std::vector<uint8_t> init_;
    int32_t initEntries_ = 0;
    std::vector<std::string> procs_;
    std::vector<int32_t> buckets_[256];  // keyword records by first character

    [[noreturn]] void Fail(int32_t code) { throw Failure{code, pos_}; }
    [[noreturn]] void FailAt(int32_t code, int32_t at) { throw Failure{code, at}; }

    struct DepthGuard {
        Compiler& c;
        explicit DepthGuard(Compiler& c) : c(c) {
            if (++c.depth_ > kMaxDepth) c.Fail(KPLC_SYNTAX);
        }
        ~DepthGuard() { --c.depth_; }
    };

    // ---- text ----
    void SkipBlanks();
    char Peek() {
        SkipBlanks();
        return pos_ < len_ ? src_[pos_] : 0;
    }
    bool AtEnd() {
        SkipBlanks();
        return pos_ >= len_;
    }
    void Expect(char c, int32_t error) {
        if (Peek() != c) Fail(error);
        ++pos_;
        lastTokenEnd_ = pos_;
    }
    bool Accept(char c) {
        if (Peek() != c) return false;
        ++pos_;
        lastTokenEnd_ = pos_;
        return true;
    }
    int32_t WordEnd(int32_t at) const {
        while (at < len_ && IsWordChar(src_[at])) ++at;
        return at;
    }
    // The word at the current position (after blanks), or an empty string.
    std::string PeekWord() {
        SkipBlanks();
        if (pos_ >= len_ || !IsWordStart(src_[pos_])) return std::string();
        return std::string(src_ + pos_, size_t(WordEnd(pos_) - pos_));
    }
    bool PeekWordIs(const char* w) { return PeekWord() == w; }
    void SkipWord() {
        pos_ = WordEnd(pos_);
        lastTokenEnd_ = pos_;
    }

    // ---- keywords ----
    void IndexKeywords();
    enum Filter { kAny, kOperand, kOperator };
    bool Passes(const uint8_t* r, Filter f) const {
        if (f == kOperand) return OperandKind(r);
        if (f == kOperator) return BinaryKind(r);
        return true;
    }
    const uint8_t* WordKeyword(int32_t start, int32_t end, Filter f, int32_t* consumed) const;
    const uint8_t* SymbolKeyword(int32_t at, Filter f, int32_t* length) const;
    bool AnyKeywordAt(int32_t at) const;

    // ---- emission ----
    void Emit(uint8_t b) { code.push_back(b); }
    void EmitU16(int32_t v) {
        Emit(uint8_t(v));
        Emit(uint8_t(v >> 8));
    }
    void EmitI32(int32_t v) {
        for (int k = 0; k < 4; ++k) Emit(uint8_t(uint32_t(v) >> (8 * k)));
    }
    void EmitOpcode(int32_t op) {
        uint8_t b[2];
        int32_t n = EncodeKplOpcode(op, b);
        if (n == 0) Fail(KPLC_SYNTAX);
        for (int32_t k = 0; k < n; ++k) Emit(b[k]);
    }
    void EmitInt(int32_t v, int notation);
    void EmitRead() {
        Emit(KPLOP_DEREF);
        lastRead_ = int32_t(code.size()) - 1;
    }
    bool StripRead() {
        if (lastRead_ < 0 || lastRead_ != int32_t(code.size()) - 1 || code.back() != KPLOP_DEREF) return false;
        code.pop_back();
        lastRead_ = -1;
        return true;
    }
    int32_t Placeholder() {
        int32_t at = int32_t(code.size());
        EmitU16(0);
        return at;
    }
    // A jump field at `field` to `target` (signed, from the byte after the field).
    void PatchJump(int32_t field, int32_t target) {
        int32_t d = target - (field + 2);
        if (d < -32768 || d > 32767) Fail(KPLC_NO_ROOM);
        code[size_t(field)] = uint8_t(d);
        code[size_t(field) + 1] = uint8_t(d >> 8);
    }
    void PatchForward(int32_t field, int32_t target) {
        int32_t d = target - (field + 2);
        if (d < 0 || d > 65535) Fail(KPLC_NO_ROOM);
        code[size_t(field)] = uint8_t(d);
        code[size_t(field) + 1] = uint8_t(d >> 8);
    }
    void EmitJumpBack(uint8_t op, int32_t target) {
        Emit(op);
        int32_t field = Placeholder();
        PatchJump(field, target);
    }

    // ---- types ----
    int32_t Incompatible(uint8_t expected, uint16_t actual) const;
    void Check(uint8_t expected, uint16_t actual, int32_t at) {
        if (int32_t e = Incompatible(expected, actual)) FailAt(e, at);
    }
    uint16_t CheckArgument(const uint8_t* rec, int32_t i, uint16_t t, int32_t at) {
        uint8_t expected = KplKeywordArgType(rec, i);
        if (expected == KPLARG_REFERENCE && StripRead()) t = KPLARG_REFERENCE;
        Check(expected, t, at);
        return t;
    }
    static uint16_t Combine(uint16_t a, uint16_t b);

    // ---- expressions ----
    uint16_t Expression();
    uint16_t Operand() { return Primary(false); }
    uint16_t Primary(bool address);
    uint16_t Finish(Base b, bool address);
    Base WordBase(int32_t start);
    Base KeywordBase(const uint8_t* rec, int32_t at);
    Base VariableBase(int32_t index);
    Base ObjectBase(bool* isObject);
    Base CallBase(int32_t index, uint8_t arity, int32_t at);
    uint16_t NumberOperand();
    uint16_t StringOperand();
    uint16_t TableOperand(const uint8_t* rec, int32_t at);
    uint16_t AllocOperand();
    void EmitOperator(const uint8_t* rec, int32_t at, uint16_t* types, int32_t* n);

    // ---- literals ----
    struct Number {
        int kind;      // 0 integer, 1 fixed, 2 float
        int notation;  // 0 decimal, 1 hexadecimal, 2 binary
        int32_t value; // integer or fixed raw value
        float real;
        double exact;  // the value as written
    };
    bool NumberAhead() const;
    Number ReadNumber(bool negative);
    Number SignedNumber();  // any run of '+' and '-' first
    int32_t IntegerLiteral(int32_t error);
    std::string ReadString();
    char EscapedChar();
    int32_t FindObjectByName(const std::string& name) const;

    // ---- statements ----
    void Statement();
    void ExpressionStatement();
    void OpenConstruct(ConstructKind k) {
        if (int32_t(constructs_.size()) >= kMaxConstructs) Fail(KPLC_CONTROL_PLACE);
        constructs_.push_back({k, {}});
    }
    void CloseLoop(int32_t target) {
        for (int32_t field : constructs_.back().breaks) PatchJump(field, target);
        constructs_.pop_back();
    }
    void Condition(const uint8_t* rec);
    void IfStatement(const uint8_t* rec);
    void WhileStatement(const uint8_t* rec);
    void DoStatement();
    void RepeatStatement(const uint8_t* rec);
    void SwitchStatement(const uint8_t* rec);
    void BreakStatement(int32_t at);
    void ReturnStatement(int32_t at);
    void ResumeStatement();
    void ProcStatement(int32_t at);
    void Declaration(int32_t typeWord, bool isUnsigned);
    void Defvar();
    void Declarator(uint8_t storage, bool isUnsigned, bool allowPointer);
    void AddVariable(const std::string& name, uint8_t type, int32_t count, int32_t at);
    void InitialValue(const Variable& v, int32_t index);
    void StoreElement(std::vector<uint8_t>& out, uint8_t type, const Number& n, int32_t at);
    void FinishBlock();
    void PatchProcLength();
};

// ---- text ----------------------------------------------------------------------------------------
void Compiler::SkipBlanks() {
    for (;;) {
        while (pos_ < len_ && IsBlank(src_[pos_])) ++pos_;
        if (pos_ + 1 < len_ && src_[pos_] == '/' && src_[pos_ + 1] == '*') {
            int32_t start = pos_;
            int32_t close = -1;
            for (int32_t k = pos_ + 2; k + 1 < len_; ++k)
                if (src_[k] == '*' && src_[k + 1] == '/') {
                    close = k + 2;
                    break;
                }
            if (close < 0) FailAt(KPLC_CONTROL_PLACE, start);
            pos_ = close;
            if (start >= scanEnd_) {
                // The blanks before it, the comment, the blanks after it up
                // to the last line break among them.
                int32_t from = start;
                while (from > lastTokenEnd_ && from > scanEnd_ && IsBlank(src_[from - 1])) --from;
                int32_t to = close;
                while (to < len_ && IsBlank(src_[to])) ++to;
                int32_t cut = to;
                for (int32_t k = close; k < to; ++k)
                    if (src_[k] == '\r' || src_[k] == '\n') cut = k;
                if (cut < to && src_[cut] == '\n' && cut > close && src_[cut - 1] == '\r') --cut;
                comments.push_back({int32_t(code.size()), std::string(src_ + from, size_t(cut - from))});
                scanEnd_ = close;
            }
            continue;
        }
        break;
    }
    if (pos_ > scanEnd_) scanEnd_ = pos_;
}

// ---- keywords ------------------------------------------------------------------------------------
void Compiler::IndexKeywords() {
    EnsureKplKeywords();
    for (int32_t i = 0; i < gKplKeywordCount; ++i) {
        const uint8_t* r = KplKeywordRecord(i);
        if (Nameable(r)) buckets_[r[0]].push_back(i);
    }
}

const uint8_t* Compiler::WordKeyword(int32_t start, int32_t end, Filter f, int32_t* consumed) const {
    int32_t n = end - start;
    // A trailing '?' belongs to the word when that makes a keyword.
    for (int pass = 0; pass < 2; ++pass) {
        int32_t wl = n;
        if (pass == 0) {
            if (end >= len_ || src_[end] != '?') continue;
            wl = n + 1;
        }
        int32_t sig = wl < kKplNameLength ? wl : kKplNameLength;
        for (int32_t i : buckets_[uint8_t(src_[start])]) {
            const uint8_t* r = KplKeywordRecord(i);
            int32_t rl = NameLength(r);
            if (rl != sig || std::memcmp(r, src_ + start, size_t(sig)) != 0) continue;
            if (wl > kKplNameLength && rl < kKplNameLength) continue;
            if (!Passes(r, f)) continue;
            *consumed = wl;
            return r;
        }
    }
    return nullptr;
}

const uint8_t* Compiler::SymbolKeyword(int32_t at, Filter f, int32_t* length) const {
    if (at >= len_) return nullptr;
    const uint8_t* best = nullptr;
    int32_t bestLen = 0;
    for (int32_t i : buckets_[uint8_t(src_[at])]) {
        const uint8_t* r = KplKeywordRecord(i);
        if (IsWordStart(char(r[0]))) continue;
        int32_t rl = NameLength(r);
        if (rl <= bestLen || at + rl > len_ || std::memcmp(r, src_ + at, size_t(rl)) != 0) continue;
        if (!Passes(r, f)) continue;
        best = r;
        bestLen = rl;
    }
    *length = bestLen;
    return best;
}

bool Compiler::AnyKeywordAt(int32_t at) const {
    int32_t n;
    if (IsWordStart(src_[at])) return WordKeyword(at, WordEnd(at), kAny, &n) != nullptr;
    return SymbolKeyword(at, kAny, &n) != nullptr;
}

// ---- emission ------------------------------------------------------------------------------------
void Compiler::EmitInt(int32_t v, int notation) {
    if (v >= -2 && v <= 2) {
        static const uint8_t kSmall[] = {44, 43, 40, 41, 42};
        Emit(kSmall[v + 2]);
        return;
    }
    int size = (v >= -128 && v <= 127) ? 1 : (v >= -32768 && v <= 32767) ? 2 : (v >= -524288 && v <= 524287) ? 3 : 4;
    Emit(uint8_t(KPLOP_INT_LITERAL + 4 * notation + size - 1));
    for (int k = 0; k < size; ++k) Emit(uint8_t(uint32_t(v) >> (8 * k)));
}

// ---- types -----------------------------------------------------------------------------------------
int32_t Compiler::Incompatible(uint8_t expected, uint16_t actual) const {
    auto errorFor = [](uint8_t e) -> int32_t {
        switch (e) {
            case KPLARG_INT:
            case KPLARG_NUMBER: return KPLC_EXPECT_NUMBER;
            case KPLARG_OBJNUM: return KPLC_EXPECT_OBJECT;
            case KPLARG_REFERENCE: return KPLC_EXPECT_ADDRESS;
            case KPLARG_POINTER: return KPLC_EXPECT_POINTER;
            case KPLARG_ANY: return KPLC_SYNTAX;
            default: return KPLC_ARGUMENT_TYPE;
        }
    };
    if (actual == kNoValue) return errorFor(expected);
    uint16_t a = actual & 0xFF;
    if (expected == KPLARG_ANY || a == KPLARG_ANY || a == expected) return 0;
    if (expected == KPLARG_POINTER && (a & 0x40)) return 0;
    if (expected == KPLARG_REFERENCE && (a == KPLARG_ANYREF || a == KPLARG_STRINGREF)) return 0;
    if ((expected == KPLARG_NUMBER && a == KPLARG_INT) || (expected == KPLARG_INT && a == KPLARG_NUMBER)) return 0;
    return errorFor(expected);
}

uint16_t Compiler::Combine(uint16_t a, uint16_t b) {
    a &= 0xFF;
    b &= 0xFF;
    if (a == KPLARG_ANY || b == KPLARG_ANY) return KPLARG_ANY;
    if ((a & 0x40) || (b & 0x40)) return KPLARG_POINTER;
    if (a == KPLARG_INT && b == KPLARG_INT) return KPLARG_INT;
    if (a == KPLARG_OBJNUM || b == KPLARG_OBJNUM) return KPLARG_ANY;
    return KPLARG_NUMBER;
}

// ---- literals --------------------------------------------------------------------------------------
bool Compiler::NumberAhead() const {
    int32_t at = pos_;
    if (at < len_ && src_[at] == '-') ++at;
    return at < len_ && IsDigit(src_[at]);
}

Compiler::Number Compiler::ReadNumber(bool negative) {
    int32_t start = pos_;
    Number n{0, 0, 0, 0.0f, 0.0};
    if (pos_ + 1 < len_ && src_[pos_] == '0' && (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X' ||
                                                 src_[pos_ + 1] == 'b' || src_[pos_ + 1] == 'B')) {
        bool hex = src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X';
        pos_ += 2;
        uint64_t v = 0;
        int digits = 0;
        for (;;) {
            int d = pos_ < len_ ? HexValue(src_[pos_]) : -1;
            if (d < 0 || (!hex && d > 1)) break;
            if (++digits > (hex ? 8 : 32)) Fail(KPLC_SYNTAX);
            v = v * (hex ? 16 : 2) + uint64_t(d);
            ++pos_;
        }
        if (digits == 0) FailAt(KPLC_SYNTAX, start);
        n.notation = hex ? 1 : 2;
        n.value = int32_t(uint32_t(negative ? uint64_t(0) - v : v));
        n.exact = negative ? -double(v) : double(v);
        lastTokenEnd_ = pos_;
        return n;
    }
    int32_t intStart = pos_;
    uint64_t whole = 0;
    bool big = false;
    while (pos_ < len_ && IsDigit(src_[pos_])) {
        if (whole > 100000000000000ULL) big = true;
        else whole = whole * 10 + uint64_t(src_[pos_] - '0');
        ++pos_;
    }
    int fraction = -1;  // digits after '.', -1 without a point
    uint64_t fracValue = 0;
    if (pos_ < len_ && src_[pos_] == '.') {
        ++pos_;
        fraction = 0;
        while (pos_ < len_ && IsDigit(src_[pos_])) {
            if (fraction < 18) fracValue = fracValue * 10 + uint64_t(src_[pos_] - '0');
            ++fraction;
            ++pos_;
        }
    }
    bool exponent = false;
    if (pos_ < len_ && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
        int32_t at = pos_ + 1;
        if (at < len_ && (src_[at] == '+' || src_[at] == '-')) ++at;
        if (at >= len_ || !IsDigit(src_[at])) Fail(KPLC_SYNTAX);
        while (at < len_ && IsDigit(src_[at])) ++at;
        pos_ = at;
        exponent = true;
    }
    lastTokenEnd_ = pos_;
    if (fraction < 0) {  // an integer (an exponent without a point is ignored)
        if (big || whole > (negative ? 0x80000000ULL : 0xFFFFFFFFULL)) FailAt(KPLC_SYNTAX, start);
        n.value = int32_t(uint32_t(negative ? uint64_t(0) - whole : whole));
        n.exact = negative ? -double(whole) : double(whole);
        return n;
    }
    std::string text(src_ + intStart, size_t(pos_ - intStart));
    double v = std::strtod(text.c_str(), nullptr);
    if (negative) v = -v;
    n.exact = v;
    if (fraction <= 4 && std::fabs(v) < 32767.99) {
        n.kind = 1;
        if (!exponent && !big) {
            // Exactly: (whole + frac / 10^k) * 65536, truncated toward zero.
            int64_t scale = 1;
            for (int k = 0; k < fraction; ++k) scale *= 10;
            int64_t num = int64_t(whole) * scale + int64_t(fracValue);
            int64_t raw = num * 65536 / scale;
            n.value = int32_t(negative ? -raw : raw);
        } else {
            n.value = int32_t(std::trunc(v * 65536.0));
        }
        return n;
    }
    if (!(std::fabs(v) <= 3.4028235e38)) FailAt(KPLC_SYNTAX, start);
    n.kind = 2;
    n.real = float(v);
    return n;
}

Compiler::Number Compiler::SignedNumber() {
    bool negative = false;
    SkipBlanks();
    while (pos_ < len_ && (src_[pos_] == '+' || src_[pos_] == '-')) {
        if (src_[pos_] == '-') negative = !negative;
        ++pos_;
        SkipBlanks();
    }
    if (pos_ >= len_ || !IsDigit(src_[pos_])) Fail(KPLC_EXPECT_NUMBER);
    return ReadNumber(negative);
}

int32_t Compiler::IntegerLiteral(int32_t error) {
    int32_t at = pos_;
    SkipBlanks();
    at = pos_;
    bool negative = false;
    while (pos_ < len_ && (src_[pos_] == '+' || src_[pos_] == '-')) {
        if (src_[pos_] == '-') negative = !negative;
        ++pos_;
        SkipBlanks();
    }
    if (pos_ >= len_ || !IsDigit(src_[pos_])) FailAt(error, at);
    Number n = ReadNumber(negative);
    if (n.kind != 0) FailAt(error, at);
    return n.value;
}

// The character an escape stands for; pos_ is at the letter after the
// backslash, which the caller has checked is there.
char Compiler::EscapedChar() {
    char e = src_[pos_++];
    switch (e) {
        case '0': return 0;
        case 'b': return 8;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case 'x': {
            int h = pos_ < len_ ? HexValue(src_[pos_]) : -1;
            int l = pos_ + 1 < len_ ? HexValue(src_[pos_ + 1]) : -1;
            if (h < 0 || l < 0) Fail(KPLC_EXPECT_QUOTE);
            pos_ += 2;
            return char(h * 16 + l);
        }
        default: return e;
    }
}

std::string Compiler::ReadString() {
    std::string s;
    SkipBlanks();
    while (pos_ < len_ && src_[pos_] == '"') {
        ++pos_;
        for (;;) {
            if (pos_ >= len_ || src_[pos_] == '\r' || src_[pos_] == '\n') Fail(KPLC_EXPECT_QUOTE);
            char c = src_[pos_++];
            if (c == '"') break;
            if (c == '\\') {
                if (pos_ >= len_ || src_[pos_] == '\r' || src_[pos_] == '\n') Fail(KPLC_EXPECT_QUOTE);
                c = EscapedChar();
            }
            s.push_back(c);
            if (s.size() > 32000) Fail(KPLC_NO_ROOM);
        }
        lastTokenEnd_ = pos_;
        SkipBlanks();  // adjacent literals are joined
    }
    return s;
}

int32_t Compiler::FindObjectByName(const std::string& name) const {
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        if (gObjectAttrTop[n] < 0) continue;
        const uint8_t* r = FindObjectRecord(uint32_t(n), 0);
        if (!r) continue;
        int32_t len = LoadU16(r, ATTRHEAD_LENGTH);
        int32_t k = 0;
        bool same = true;
        for (; k < STD_NAME_SIZE && STD_NAME + k < len && r[STD_NAME + k]; ++k) {
            if (k >= int32_t(name.size())) {
                same = false;
                break;
            }
            char a = char(r[6 + k]), b = name[size_t(k)];
            if (a >= 'a' && a <= 'z') a = char(a - 32);
            if (b >= 'a' && b <= 'z') b = char(b - 32);
            if (a != b) {
                same = false;
                break;
            }
        }
        if (same && k == int32_t(name.size()) && k > 0) return n;
    }
    return -1;
}

// ---- expressions ------------------------------------------------------------------------------------
uint16_t Compiler::Expression() {
    DepthGuard guard(*this);
    struct Pending {
        const uint8_t* rec;
        int32_t at;
    };
    Pending ops[kMaxOperators];
    uint16_t types[kMaxOperators + 1];
    int32_t nops = 0, ntypes = 0;
    types[ntypes++] = Operand();
    for (;;) {
        if (types[ntypes - 1] == kNoValue) break;
        SkipBlanks();
        if (pos_ >= len_) break;
        char c = src_[pos_];
        if (c == ')' || c == ';' || c == '}') break;
        int32_t length = 0;
        const uint8_t* rec;
        if (IsWordStart(c)) {
            int32_t end = WordEnd(pos_);
            rec = WordKeyword(pos_, end, kOperator, &length);
        } else {
            rec = SymbolKeyword(pos_, kOperator, &length);
        }
        if (!rec) {
            if (AnyKeywordAt(pos_) && !IsDigit(c)) Fail(KPLC_SYNTAX);
            break;
        }
        int32_t at = pos_;
        int32_t prec = KplKeywordIsOperator(rec) ? KplKeywordPrecedence(rec) : 1;
        if (prec != 23)  // assignments never reduce: they group to the right
            while (nops > 0 && (KplKeywordIsOperator(ops[nops - 1].rec) ? KplKeywordPrecedence(ops[nops - 1].rec) : 1) <= prec) {
                --nops;
                EmitOperator(ops[nops].rec, ops[nops].at, types, &ntypes);
            }
        // The left operand stays a reference where one is wanted.
        if (KplKeywordArgType(rec, 0) == KPLARG_REFERENCE && StripRead()) types[ntypes - 1] = KPLARG_REFERENCE;
        if (nops >= kMaxOperators) Fail(KPLC_SYNTAX);
        ops[nops++] = {rec, at};
        pos_ += length;
        lastTokenEnd_ = pos_;
        types[ntypes++] = Operand();
    }
    while (nops > 0) {
        --nops;
        EmitOperator(ops[nops].rec, ops[nops].at, types, &ntypes);
    }
    return types[0];
}

void Compiler::EmitOperator(const uint8_t* rec, int32_t at, uint16_t* types, int32_t* n) {
    uint16_t right = types[--*n];
    uint16_t left = types[*n - 1];
    right = CheckArgument(rec, 1, right, at);
    Check(KplKeywordArgType(rec, 0), left, at);
    EmitOpcode(KplKeywordOpcode(rec));
    uint8_t r = KplKeywordResultType(rec);
    if (KplKeywordResults(rec) == 0) {
        types[*n - 1] = kNoValue;
        return;
    }
    if (!KplKeywordIsOperator(rec) && KplKeywordResultIsRead(rec)) {
        EmitRead();  // a keyword written between its operands reads its reference like any other
        types[*n - 1] = KPLARG_ANY;
        return;
    }
    if (r == KPLARG_ANY) {
        bool assign = KplKeywordIsOperator(rec) && KplKeywordPrecedence(rec) == 23;
        types[*n - 1] = assign ? uint16_t(KPLARG_ANY) : Combine(left, right);
    } else {
        types[*n - 1] = r;
    }
}

uint16_t Compiler::Primary(bool address) {
    DepthGuard guard(*this);
    SkipBlanks();
    if (pos_ >= len_) Fail(KPLC_SYNTAX);
    int32_t at = pos_;
    char c = src_[pos_];
    if (c == '(') {
        ++pos_;
        uint16_t t = Expression();
        Expect(')', KPLC_EXPECT_CLOSE);
        if (address && Peek() != '[') FailAt(KPLC_SYNTAX, at);
        return Finish({t, t, false, false}, address);
    }
    if (c == '"') {
        if (address) Fail(KPLC_SYNTAX);
        return Finish({StringOperand(), 0, false, false}, false);
    }
    if (c == '#' || c == '\'') {
        bool isObject = false;
        Base b = ObjectBase(&isObject);
        if (isObject && address) FailAt(KPLC_SYNTAX, at);
        return Finish(b, address);
    }
    if (c == '&' && !(pos_ + 1 < len_ && src_[pos_ + 1] == '&')) {
        if (address) Fail(KPLC_SYNTAX);
        ++pos_;
        lastTokenEnd_ = pos_;
        return Primary(true);
    }
    if (IsDigit(c)) {
        // `0<(`, `0!=(` ...: the compare-with-zero keywords.
        int32_t length;
        const uint8_t* rec = SymbolKeyword(pos_, kOperand, &length);
        if (rec && pos_ + length < len_ && src_[pos_ + length] == '(') {
            pos_ += length;
            lastTokenEnd_ = pos_;
            return Finish(KeywordBase(rec, at), address);
        }
    }
    if (IsDigit(c) || (c == '-' && NumberAhead())) {
        if (address) Fail(KPLC_SYNTAX);
        return Finish({NumberOperand(), 0, false, false}, false);
    }
    if (IsWordStart(c)) return Finish(WordBase(at), address);
    // A prefix operator.
    int32_t length;
    const uint8_t* rec = SymbolKeyword(pos_, kOperand, &length);
    if (!rec || address) Fail(KPLC_SYNTAX);
    if (!KplKeywordIsOperator(rec) || KplKeywordArgCount(rec) != 1) Fail(KPLC_SYNTAX);
    pos_ += length;
    lastTokenEnd_ = pos_;
    uint16_t t = Primary(false);
    t = CheckArgument(rec, 0, t, at);
    // A read through a pointer is a read like a variable's: an assignment,
    // `++` or `--` that follows takes it back and keeps the reference.
    if (KplKeywordOpcode(rec) == KPLOP_DEREF)
        EmitRead();
    else
        EmitOpcode(KplKeywordOpcode(rec));
    uint8_t r = KplKeywordResultType(rec);
    if (r != KPLARG_ANY) return r;
    if (KplKeywordOpcode(rec) == KPLOP_DEREF || (t & 0xFF) == KPLARG_REFERENCE) return KPLARG_ANY;
    return uint16_t(t & 0xFF);
}

// Decides about the read of what an operand left, then takes `[` index `]`.
uint16_t Compiler::Finish(Base b, bool address) {
    if (Peek() == '[') {
        uint16_t t = b.type;
        if (b.readable) {
            EmitRead();
            t = b.type;
        }
        for (;;) {
            int32_t at = pos_;
            uint16_t bare = t & 0xFF;
            if (t == kNoValue || !(bare & 0x40)) FailAt(KPLC_CANNOT_INDEX, at);
            ++pos_;
            lastTokenEnd_ = pos_;
            int32_t indexAt = pos_;
            uint16_t it = Expression();
            Check(KPLARG_INT, it, indexAt);
            Expect(']', KPLC_EXPECT_BRACKET);
            Emit(KPLOP_INDEX);
            if (Peek() == '[') {
                t = KPLARG_REFERENCE;
                continue;
            }
            if (address) return KPLARG_REFERENCE | kAmp;
            EmitRead();
            return KPLARG_ANY;
        }
    }
    if (b.readable) {
        if (address) return uint16_t(b.refType | kAmp);
        EmitRead();
        return b.type;
    }
    if (address) {
        if (!b.isRef) Fail(KPLC_SYNTAX);
        return uint16_t(b.type | kAmp);
    }
    return b.type;
}

uint16_t Compiler::NumberOperand() {
    bool negative = false;
    if (src_[pos_] == '-') {
        negative = true;
        ++pos_;
    }
    Number n = ReadNumber(negative);
    if (n.kind == 0) {
        EmitInt(n.value, n.notation);
        return KPLARG_INT;
    }
    if (n.kind == 1) {
        Emit(KPLOP_FIXED_LITERAL);
        EmitI32(n.value);
    } else {
        int32_t bits;
        std::memcpy(&bits, &n.real, 4);
        Emit(KPLOP_FLOAT_LITERAL);
        EmitI32(bits);
    }
    return KPLARG_NUMBER;
}

uint16_t Compiler::StringOperand() {
    std::string s = ReadString();
    Emit(KPLOP_STRING);
    EmitU16(int32_t(s.size()) + 1);
    for (char ch : s) Emit(uint8_t(ch));
    Emit(0);
    return KPLARG_POINTER;
}

Base Compiler::ObjectBase(bool* isObject) {
    int32_t at = pos_;
    int32_t number;
    if (src_[pos_] == '#') {
        ++pos_;
        if (pos_ >= len_ || !IsDigit(src_[pos_])) FailAt(KPLC_OBJECT_NUMBER, at);
        int64_t v = 0;
        while (pos_ < len_ && IsDigit(src_[pos_])) {
            if (v <= 9999) v = v * 10 + (src_[pos_] - '0');
            ++pos_;
        }
        if (v > 9999) FailAt(KPLC_OBJECT_NUMBER, at);
        number = int32_t(v);
    } else {
        ++pos_;
        int32_t start = pos_;
        while (pos_ < len_ && src_[pos_] != '\'' && src_[pos_] != '\r' && src_[pos_] != '\n') ++pos_;
        if (pos_ >= len_ || src_[pos_] != '\'' || pos_ - start > 32 || pos_ == start) FailAt(KPLC_UNKNOWN_WORD, at);
        number = FindObjectByName(std::string(src_ + start, size_t(pos_ - start)));
        ++pos_;
        if (number < 0) FailAt(KPLC_UNKNOWN_WORD, at);
        if (number > 32700) FailAt(KPLC_OBJECT_NUMBER, at);
    }
    lastTokenEnd_ = pos_;
    if (pos_ + 1 < len_ && src_[pos_] == '.' && IsWordStart(src_[pos_ + 1])) {
        // Another object's variable.
        ++pos_;
        int32_t nameAt = pos_;
        int32_t end = WordEnd(pos_);
        std::string name(src_ + pos_, size_t(end - pos_));
        if (name.size() > size_t(kKplNameLength)) name.resize(size_t(kKplNameLength));
        pos_ = end;
        lastTokenEnd_ = pos_;
        const uint8_t* rec = FindObjectRecord(uint32_t(number), KplNamesRecordKind(ATTR_PROGRAM));
        int32_t var = -1;
        for (const KplNameEntry& e : KplNameEntries(rec)) {
            if (name == e.name) {
                var = e.variable;
                break;
            }
        }
        uint8_t type = 0;
        const uint8_t* prog = var >= 0 ? GetObjectAttr(uint32_t(number), ATTR_PROGRAM) : nullptr;
        if (prog) {
            int32_t len = LoadU16(prog, ATTRHEAD_LENGTH);
            const uint8_t* c = prog + 4;
            if (len >= 8 && c[0] == KPLOP_DEFVAR && var < c[1] && 4 + 3 * (var + 1) <= len - 4)
                type = c[4 + 3 * var];
            else
                prog = nullptr;
        }
        if (!prog) FailAt(KPLC_VARIABLE_NAME, nameAt);
        Emit(KPLOP_INT_LITERAL + 1);
        EmitU16(var);
        Emit(KPLOP_OBJNUM_LITERAL);
        EmitU16(number);
        EmitOpcode(150);
        if (type & kKplStoreScalar) {
            uint16_t vt = (type & 0x80) ? KPLARG_POINTER : (type & 7) == KPLSTORE_OBJNUM ? KPLARG_OBJNUM : KPLARG_ANY;
            return {vt, KPLARG_ANYREF, true, true};
        }
        return {KPLARG_REFERENCE, KPLARG_REFERENCE, false, true};
    }
    Emit(KPLOP_OBJNUM_LITERAL);
    EmitU16(number);
    *isObject = true;
    return {KPLARG_OBJNUM, 0, false, false};
}

Base Compiler::VariableBase(int32_t index) {
    const Variable& v = vars_[size_t(index)];
    EmitInt(index, 0);
    EmitOpcode(142);
    if (!(v.type & kKplStoreScalar)) return {KPLARG_REFERENCE, KPLARG_REFERENCE, false, true};
    uint16_t t;
    if (v.type & kKplStorePointerVar)
        t = KPLARG_POINTER;
    else
        switch (v.type & 7) {
            case KPLSTORE_OBJNUM: t = KPLARG_OBJNUM; break;
            case KPLSTORE_ANGLE:
            case KPLSTORE_FIXED:
            case KPLSTORE_FLOAT: t = KPLARG_NUMBER; break;
            default: t = KPLARG_INT; break;
        }
    return {t, KPLARG_REFERENCE, true, true};
}

Base Compiler::CallBase(int32_t index, uint8_t arity, int32_t at) {
    int32_t args = arity >> 4;
    if (args > 0) {
        Expect('(', KPLC_EXPECT_OPEN);
        for (int32_t i = 0; i < args; ++i) {
            if (i > 0) Expect(',', KPLC_EXPECT_COMMA);
            int32_t argAt = pos_;
            uint16_t t = Expression();
            if (t == kNoValue) FailAt(KPLC_SYNTAX, argAt);
        }
        Expect(')', KPLC_EXPECT_CLOSE);
    } else if (Peek() == '(') {
        int32_t save = pos_;
        ++pos_;
        if (Peek() == ')') {
            ++pos_;
            lastTokenEnd_ = pos_;
        } else {
            pos_ = save;
        }
    }
    Emit(KPLOP_CALL16);
    EmitU16(index);
    Emit(arity);
    Emit(0);
    for (int32_t i = 0; i < args; ++i) Emit(0);
    (void)at;
    uint16_t t = (arity & 0x0F) ? uint16_t(KPLARG_INT) : kNoValue;
    return {t, t, false, false};
}

Base Compiler::KeywordBase(const uint8_t* rec, int32_t at) {
    int32_t cls = KplKeywordClass(rec);
    int32_t op = KplKeywordOpcode(rec);
    if (cls == KPLCLASS_TABLE) return {TableOperand(rec, at), 0, false, false};
    if (cls == KPLCLASS_ALLOC) return {AllocOperand(), 0, false, false};
    if (cls == KPLCLASS_DEFVAR || cls == KPLCLASS_UNSIGNED) FailAt(KPLC_SYNTAX, at);
    if (cls != KPLCLASS_ORDINARY && cls != KPLCLASS_MESSAGE && cls != KPLCLASS_INDEX) FailAt(KPLC_CONTROL_PLACE, at);
    if (op == 131 || op == 133) FailAt(KPLC_CONTROL_PLACE, at);
    int32_t args = KplKeywordArgCount(rec);
    if (args > 0) {
        Expect('(', KPLC_EXPECT_OPEN);
        for (int32_t i = 0; i < args; ++i) {
            if (i > 0) Expect(',', KPLC_EXPECT_COMMA);
            SkipBlanks();
            int32_t argAt = pos_;
            uint16_t t = Expression();
            CheckArgument(rec, i, t, argAt);
        }
        Expect(')', KPLC_EXPECT_CLOSE);
    }
    EmitOpcode(op);
    if (KplKeywordResults(rec) == 0) return {kNoValue, kNoValue, false, false};
    uint8_t r = KplKeywordResultType(rec);
    if (KplKeywordResultIsRead(rec)) return {KPLARG_ANY, r, true, false};
    return {r, r, false, false};
}

Base Compiler::WordBase(int32_t start) {
    int32_t end = WordEnd(start);
    int32_t consumed;
    const uint8_t* rec = WordKeyword(start, end, kOperand, &consumed);
    if (rec) {
        pos_ = start + consumed;
        lastTokenEnd_ = pos_;
        return KeywordBase(rec, start);
    }
    std::string word(src_ + start, size_t(end - start));
    pos_ = end;
    lastTokenEnd_ = pos_;
    if (AnyKeywordAt(start)) FailAt(KPLC_SYNTAX, start);  // a keyword that cannot stand here
    std::string key = word.substr(0, size_t(kKplNameLength));
    for (size_t i = 0; i < vars_.size(); ++i)
        if (key == vars_[i].name) return VariableBase(int32_t(i));
    // A procedure of the world root object's program.
    std::vector<KplRootProcedure> procs = KplRootProcedures();
    for (size_t index = 0; index < procs.size(); ++index)
        if (key == procs[index].name) return CallBase(int32_t(index), procs[index].arity, start);
    FailAt(KPLC_UNKNOWN_WORD, start);
}

uint16_t Compiler::TableOperand(const uint8_t* rec, int32_t at) {
    Condition(rec);
    Expect('{', KPLC_EXPECT_BRACE_OPEN);
    std::vector<int32_t> entries;
    bool hash = false;
    while (Peek() != '}') {
        if (int32_t(entries.size()) >= kMaxTableEntries) Fail(KPLC_EXPECT_BRACE_CLOSE);
        if (Peek() == '#') {
            if (entries.empty()) hash = true;
            ++pos_;
        }
        SkipBlanks();
        int32_t entryAt = pos_;
        if (pos_ >= len_) Fail(KPLC_EXPECT_BRACE_CLOSE);
        bool sign = src_[pos_] == '+' || src_[pos_] == '-';
        if (!sign && !IsDigit(src_[pos_])) Fail(KPLC_EXPECT_BRACE_CLOSE);
        Number n = SignedNumber();
        if (n.kind != 0) FailAt(KPLC_EXPECT_NUMBER, entryAt);
        entries.push_back(n.value);
        if (!Accept(',')) break;
    }
    Expect('}', KPLC_EXPECT_BRACE_CLOSE);
    (void)at;
    Emit(hash ? KPLOP_TABLE_OBJ : KPLOP_TABLE);
    Emit(uint8_t(entries.size()));
    for (int32_t e : entries) EmitI32(e);
    return KPLARG_INT;
}

uint16_t Compiler::AllocOperand() {
    Expect('(', KPLC_EXPECT_OPEN);
    int32_t n = IntegerLiteral(KPLC_EXPECT_NUMBER);
    if (n < 0 || n > 32000) Fail(KPLC_EXPECT_NUMBER);
    Expect(')', KPLC_EXPECT_CLOSE);
    Emit(KPLOP_ALLOC);
    EmitU16(n);
    for (int32_t k = 0; k < n; ++k) Emit(0);
    return KPLARG_POINTER;
}

// ---- statements -----------------------------------------------------------------------------------
void Compiler::ExpressionStatement() {
    uint16_t t = Expression();
    if (t != kNoValue) Emit(KPLOP_DROP);
    Expect(';', KPLC_EXPECT_SEMICOLON);
}

// "(" expression ")", the expression checked as the keyword's first argument.
void Compiler::Condition(const uint8_t* rec) {
    Expect('(', KPLC_EXPECT_OPEN);
    SkipBlanks();
    int32_t at = pos_;
    uint16_t t = Expression();
    CheckArgument(rec, 0, t, at);
    Expect(')', KPLC_EXPECT_CLOSE);
}

void Compiler::Statement() {
    DepthGuard guard(*this);
    SkipBlanks();
    if (pos_ >= len_) Fail(KPLC_CONTROL_PLACE);  // a construct left open
    anything = true;
    int32_t at = pos_;
    char c = src_[pos_];
    if (c == ';') {
        ++pos_;
        lastTokenEnd_ = pos_;
        return;
    }
    if (c == '{') {
        ++pos_;
        lastTokenEnd_ = pos_;
        ++braces_;
        for (;;) {
            SkipBlanks();
            if (pos_ >= len_) Fail(KPLC_EXPECT_BRACE_CLOSE);
            if (src_[pos_] == '}') break;
            Statement();
        }
        ++pos_;
        lastTokenEnd_ = pos_;
        --braces_;
        return;
    }
    if (c == '}') Fail(KPLC_CONTROL_PLACE);
    if (IsWordStart(c)) {
        int32_t end = WordEnd(pos_);
        int32_t consumed;
        const uint8_t* rec = WordKeyword(pos_, end, kAny, &consumed);
        std::string word(src_ + pos_, size_t(end - pos_));
        if (word == "angle") {  // the type word unless the function's '(' follows
            int32_t save = pos_;
            pos_ = end;
            bool call = Peek() == '(';
            pos_ = save;
            if (!call) {
                pos_ = end;
                lastTokenEnd_ = pos_;
                Declaration(KPLSTORE_ANGLE, false);
                return;
            }
        }
        if (rec) {
            int32_t cls = KplKeywordClass(rec);
            int32_t op = KplKeywordOpcode(rec);
            auto take = [&] {
                pos_ += consumed;
                lastTokenEnd_ = pos_;
            };
            switch (cls) {
                case KPLCLASS_IF: take(); IfStatement(rec); return;
                case KPLCLASS_WHILE: take(); WhileStatement(rec); return;
                case KPLCLASS_DO: take(); DoStatement(); return;
                case KPLCLASS_REPEAT: take(); RepeatStatement(rec); return;
                case KPLCLASS_SWITCH: take(); SwitchStatement(rec); return;
                case KPLCLASS_EXIT: take(); BreakStatement(at); return;
                case KPLCLASS_RESUME: take(); ResumeStatement(); return;
                case KPLCLASS_PROC: take(); ProcStatement(at); return;
                case KPLCLASS_LOCK:
                    take();
                    Emit(KPLOP_LOCK);
                    EmitU16(0);
                    Expect(';', KPLC_EXPECT_SEMICOLON);
                    return;
                case KPLCLASS_DEFVAR:
                    take();
                    if (op == KPLOP_DEFVAR)
                        Defvar();
                    else
                        Declaration(op - kKplTypeWordOpcode, false);
                    return;
                case KPLCLASS_UNSIGNED: {
                    take();
                    SkipBlanks();
                    int32_t wordAt = pos_;
                    int32_t e2 = WordEnd(pos_);
                    int32_t n2;
                    const uint8_t* t = pos_ < len_ && IsWordStart(src_[pos_]) ? WordKeyword(pos_, e2, kAny, &n2) : nullptr;
                    std::string w(src_ + pos_, size_t(e2 - pos_));
                    int32_t storage = -1;
                    if (w == "angle") storage = KPLSTORE_ANGLE;
                    else if (t && KplKeywordClass(t) == KPLCLASS_DEFVAR && KplKeywordOpcode(t) >= kKplTypeWordOpcode)
                        storage = KplKeywordOpcode(t) - kKplTypeWordOpcode;
                    if (storage < 0) FailAt(KPLC_SYNTAX, wordAt);
                    pos_ = e2;
                    lastTokenEnd_ = pos_;
                    Declaration(storage, true);
                    return;
                }
                case KPLCLASS_ELSE:
                case KPLCLASS_ENDIF:
                case KPLCLASS_UNTIL:
                case KPLCLASS_ENDWHILE:
                case KPLCLASS_NEXT:
                case KPLCLASS_CASE:
                case KPLCLASS_INIT: FailAt(KPLC_CONTROL_PLACE, at);
                default: break;
            }
            if (op == 131 || op == 133) {
                take();
                ReturnStatement(at);
                return;
            }
        }
    }
    ExpressionStatement();
}

void Compiler::IfStatement(const uint8_t* rec) {
    Condition(rec);
    Emit(KPLOP_IF);
    int32_t field = Placeholder();
    OpenConstruct(kIf);
    Statement();
    if (PeekWordIs("else")) {
        SkipWord();
        Emit(KPLOP_ELSE);
        int32_t elseField = Placeholder();
        PatchJump(field, int32_t(code.size()));
        Statement();
        Emit(KPLOP_ENDIF);
        PatchJump(elseField, int32_t(code.size()));
    } else {
        Emit(KPLOP_ENDIF);
        PatchJump(field, int32_t(code.size()));
    }
    constructs_.pop_back();
}

void Compiler::WhileStatement(const uint8_t* rec) {
    Emit(KPLOP_DO);
    int32_t head = int32_t(code.size());
    OpenConstruct(kWhile);
    Condition(rec);
    Emit(KPLOP_WHILE);
    int32_t field = Placeholder();
    Statement();
    EmitJumpBack(KPLOP_ENDWHILE, head);
    PatchJump(field, int32_t(code.size()));
    CloseLoop(int32_t(code.size()));
}

void Compiler::DoStatement() {
    Emit(KPLOP_DO);
    int32_t head = int32_t(code.size());
    OpenConstruct(kDo);
    for (;;) {
        if (AtEnd()) Fail(KPLC_CONTROL_PLACE);
        if (PeekWordIs("until")) break;
        Statement();
    }
    int32_t consumed;
    const uint8_t* rec = WordKeyword(pos_, WordEnd(pos_), kAny, &consumed);
    SkipWord();
    Condition(rec);
    EmitJumpBack(KPLOP_UNTIL, head);
    CloseLoop(int32_t(code.size()));
    Expect(';', KPLC_EXPECT_SEMICOLON);
}

void Compiler::RepeatStatement(const uint8_t* rec) {
    Condition(rec);
    Emit(KPLOP_REPEAT);
    int32_t head = int32_t(code.size());
    OpenConstruct(kRepeat);
    Statement();
    EmitJumpBack(KPLOP_NEXT, head);
    CloseLoop(int32_t(code.size()));
}

void Compiler::SwitchStatement(const uint8_t* rec) {
    Condition(rec);
    Emit(KPLOP_SWITCH);
    int32_t endField = Placeholder();
    Expect(';', KPLC_EXPECT_SEMICOLON);
    OpenConstruct(kSwitch);
    int32_t lastCase = -1;  // displacement field of the previous case
    for (;;) {
        if (PeekWordIs("case")) {
            SkipWord();
            if (lastCase >= 0) PatchForward(lastCase, int32_t(code.size()));
            SkipBlanks();
            int32_t valueAt = pos_;
            if (pos_ >= len_ || !(IsDigit(src_[pos_]) || src_[pos_] == '+' || src_[pos_] == '-'))
                Fail(KPLC_EXPECT_NUMBER);
            Number n = SignedNumber();
            if (n.kind != 0) FailAt(KPLC_EXPECT_NUMBER, valueAt);
            Expect(':', KPLC_EXPECT_COLON);
            Emit(KPLOP_CASE);
            lastCase = Placeholder();
            EmitI32(n.value);
            OpenConstruct(kCase);
            Statement();
            constructs_.pop_back();
            continue;
        }
        if (PeekWordIs("else")) {
            // The default branch: an unmatched value lands after the jump,
            // the last case's body runs into the jump.
            SkipWord();
            int32_t elseAt = int32_t(code.size());
            Emit(KPLOP_ELSE);
            int32_t elseField = Placeholder();
            if (lastCase >= 0) PatchForward(lastCase, elseAt);
            PatchForward(endField, int32_t(code.size()));
            Statement();
            Emit(KPLOP_ENDIF);
            PatchJump(elseField, int32_t(code.size()));
            break;
        }
        Emit(KPLOP_ENDIF);
        if (lastCase >= 0) PatchForward(lastCase, int32_t(code.size()));
        PatchForward(endField, int32_t(code.size()));
        break;
    }
    constructs_.pop_back();
}

void Compiler::BreakStatement(int32_t at) {
    for (int32_t i = int32_t(constructs_.size()) - 1; i >= 0; --i) {
        ConstructKind k = constructs_[size_t(i)].kind;
        if (k == kProcedure) break;
        if (k == kRepeat || k == kDo || k == kWhile) {
            Emit(k == kRepeat ? KPLOP_BREAK_REPEAT : KPLOP_EXIT);
            constructs_[size_t(i)].breaks.push_back(Placeholder());
            Expect(';', KPLC_EXPECT_SEMICOLON);
            return;
        }
    }
    FailAt(KPLC_CONTROL_PLACE, at);
}

void Compiler::ReturnStatement(int32_t at) {
    if (procResults_ == 255) FailAt(KPLC_RETURN_PLACE, at);
    if (procResults_ == 0) {
        EmitOpcode(131);
    } else {
        const uint8_t* rec = FindKplKeywordByOpcode(133);
        Condition(rec);
        EmitOpcode(133);
    }
    Expect(';', KPLC_EXPECT_SEMICOLON);
}

void Compiler::ResumeStatement() {
    Expect('(', KPLC_EXPECT_OPEN);
    int32_t n = IntegerLiteral(KPLC_EXPECT_NUMBER);
    if (n < 0 || n > 64) Fail(KPLC_EXPECT_NUMBER);
    Expect(',', KPLC_EXPECT_COMMA);
    int32_t m = IntegerLiteral(KPLC_EXPECT_NUMBER);
    if (m < 0 || m > 64) Fail(KPLC_EXPECT_NUMBER);
    Expect(')', KPLC_EXPECT_CLOSE);
    Expect(';', KPLC_EXPECT_SEMICOLON);
    Emit(KPLOP_RESUME);
    EmitI32(0);
    Emit(uint8_t(n));
    Emit(uint8_t(m));
    for (int32_t k = 0; k < 6 * n + 4 * m; ++k) Emit(0);
}

void Compiler::ProcStatement(int32_t at) {
    // Procedures start only at the top level of the text.
    bool top = constructs_.empty() || (constructs_.size() == 1 && constructs_[0].kind == kProcedure);
    if (braces_ > 0 || depth_ != 1 || !top) FailAt(KPLC_CONTROL_PLACE, at);
    Expect('(', KPLC_EXPECT_OPEN);
    SkipBlanks();
    int32_t nameAt = pos_;
    if (pos_ >= len_ || !IsWordStart(src_[pos_])) Fail(KPLC_PROCEDURE_NAME);
    int32_t end = WordEnd(pos_);
    std::string name(src_ + pos_, size_t(end - pos_));
    if (name.size() > 7 || IsKplReservedName(name.c_str(), int32_t(name.size())) ||
        int32_t(procs_.size()) >= kMaxProcedures)
        FailAt(KPLC_PROCEDURE_NAME, nameAt);
    for (const std::string& p : procs_)
        if (p == name) FailAt(KPLC_PROCEDURE_NAME, nameAt);
    pos_ = end;
    lastTokenEnd_ = pos_;
    int32_t results = 0, args = 0;
    auto separator = [&]() {
        char c = Peek();
        if (c == ',') {
            ++pos_;
            lastTokenEnd_ = pos_;
            return true;
        }
        if (c == ')') return false;
        Fail(IsDigit(c) ? KPLC_EXPECT_COMMA : KPLC_EXPECT_CLOSE);
    };
    if (separator()) {
        results = IntegerLiteral(KPLC_RESULT_COUNT);
        if (results < 0 || results > 1) Fail(KPLC_RESULT_COUNT);
        if (separator()) {
            args = IntegerLiteral(KPLC_ARGUMENT_COUNT);
            if (args < 0 || args > 7) Fail(KPLC_ARGUMENT_COUNT);
        }
    }
    Expect(')', KPLC_EXPECT_CLOSE);
    Expect(';', KPLC_EXPECT_SEMICOLON);
    FinishBlock();
    PatchProcLength();
    procs_.push_back(name);
    procHeader_ = int32_t(code.size());
    Emit(KPLOP_PROC);
    EmitU16(0);
    char padded[8] = {};
    std::memcpy(padded, name.data(), name.size());
    for (char ch : padded) Emit(uint8_t(ch));
    Emit(uint8_t((args << 4) | results));
    blockStart_ = int32_t(code.size());
    procResults_ = results;
    constructs_.clear();
    constructs_.push_back({kProcedure, {}});
}

// ---- declarations ----------------------------------------------------------------------------------
void Compiler::Declaration(int32_t storage, bool isUnsigned) {
    for (;;) {
        Declarator(uint8_t(storage), isUnsigned, true);
        SkipBlanks();
        if (Accept(',')) continue;
        if (Accept(';')) return;
        Fail(KPLC_CANNOT_INITIALISE);
    }
}

void Compiler::Defvar() {
    Expect('(', KPLC_EXPECT_OPEN);
    SkipBlanks();
    if (pos_ < len_ && IsDigit(src_[pos_])) {
        int32_t at = pos_;
        int32_t n = IntegerLiteral(KPLC_EXPECT_NUMBER);
        if (n < 1 || n > kKplMaxBlockVariables) FailAt(KPLC_CANNOT_INITIALISE, at);
        for (int32_t k = 1; k <= n; ++k)
            AddVariable("v" + std::to_string(k), uint8_t(0x60 + KPLSTORE_LONG), 0, at);
    } else {
        for (;;) {
            Declarator(KPLSTORE_LONG, false, false);
            if (Accept(',')) continue;
            if (Peek() == ')') break;
            Fail(KPLC_CANNOT_INITIALISE);
        }
    }
    Expect(')', KPLC_EXPECT_CLOSE);
    Expect(';', KPLC_EXPECT_SEMICOLON);
}

void Compiler::AddVariable(const std::string& name, uint8_t type, int32_t count, int32_t at) {
    std::string key = name.substr(0, size_t(kKplNameLength));
    if (IsKplReservedName(key.c_str(), int32_t(key.size()))) FailAt(KPLC_CANNOT_INITIALISE, at);
    for (const Variable& v : vars_)
        if (key == v.name) FailAt(KPLC_CANNOT_INITIALISE, at);
    if (int32_t(vars_.size()) >= kKplMaxBlockVariables || varOffset_ + int32_t(vars_.size()) > 255)
        FailAt(KPLC_CANNOT_INITIALISE, at);
    // The block's storage must stay within its int16 length.
    int32_t total = 3 * (int32_t(vars_.size()) + 1);
    for (const Variable& v : vars_) total += (v.count ? 2 + v.count * KplElementSize(v.type) : KplElementSize(v.type));
    total += count ? 2 + count * KplElementSize(type) : KplElementSize(type);
    if (total > 32000) FailAt(KPLC_CANNOT_INITIALISE, at);
    Variable v{type, count, {}};
    std::memcpy(v.name, key.data(), key.size());
    vars_.push_back(v);
    names.push_back({uint8_t(varOffset_ + int32_t(vars_.size()) - 1), key});
}

void Compiler::Declarator(uint8_t storage, bool isUnsigned, bool allowPointer) {
    bool pointer = false;
    if (allowPointer && Accept('*')) pointer = true;
    SkipBlanks();
    int32_t at = pos_;
    if (pos_ >= len_ || !IsWordStart(src_[pos_])) Fail(KPLC_VARIABLE_NAME);
    int32_t end = WordEnd(pos_);
    std::string name(src_ + pos_, size_t(end - pos_));
    pos_ = end;
    lastTokenEnd_ = pos_;
    int32_t count = 0;
    if (Accept('[')) {
        SkipBlanks();
        int32_t nAt = pos_;
        if (pos_ >= len_ || !IsDigit(src_[pos_])) Fail(KPLC_EXPECT_NUMBER);
        Number n = ReadNumber(false);
        if (n.kind != 0 || n.value < 1 || n.value > 32000) FailAt(KPLC_EXPECT_NUMBER, nAt);
        count = n.value;
        Expect(']', KPLC_EXPECT_BRACKET);
    }
    uint8_t type = uint8_t(0x60 + storage);
    if (isUnsigned) type |= kKplStoreUnsigned;
    if (pointer) type |= kKplStorePointerVar;
    if (count) type &= uint8_t(~kKplStoreScalar);
    AddVariable(name, type, count, at);
    if (Accept('=')) InitialValue(vars_.back(), int32_t(vars_.size()) - 1);
}

void Compiler::StoreElement(std::vector<uint8_t>& out, uint8_t type, const Number& n, int32_t at) {
    int32_t s = type & 7;
    int32_t v;
    switch (s) {
        case KPLSTORE_FIXED:
            v = n.kind == 0 ? int32_t(uint32_t(n.value) << 16) : n.kind == 1 ? n.value : int32_t(std::trunc(double(n.real) * 65536.0));
            if (n.kind == 0 && (n.value > 32767 || n.value < -32768)) FailAt(KPLC_EXPECT_NUMBER, at);
            break;
        case KPLSTORE_FLOAT: {
            float f = n.kind == 2 ? n.real : n.kind == 1 ? float(n.exact) : float(n.value);
            std::memcpy(&v, &f, 4);
            break;
        }
        case KPLSTORE_ANGLE:
            // Degrees to the nearest ANGLE16 unit.
            v = int32_t(std::lround(n.exact * 65536.0 / 360.0));
            break;
        default:
            if (n.kind != 0) FailAt(KPLC_EXPECT_NUMBER, at);
            v = n.value;
            break;
    }
    int32_t size = KplElementSize(type);
    for (int32_t k = 0; k < size; ++k) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}

void Compiler::InitialValue(const Variable& v, int32_t index) {
    SkipBlanks();
    int32_t at = pos_;
    if ((v.type & kKplStorePointerVar) || (v.type & 7) == KPLSTORE_OBJNUM) FailAt(KPLC_CANNOT_INITIALISE, at);
    std::vector<uint8_t> bytes;
    auto element = [&]() {
        SkipBlanks();
        int32_t eAt = pos_;
        if ((v.type & 7) == KPLSTORE_CHAR && pos_ < len_ && src_[pos_] == '\'') {
            ++pos_;
            if (pos_ >= len_) Fail(KPLC_EXPECT_QUOTE);
            char c = src_[pos_++];
            if (c == '\\') {
                if (pos_ >= len_) Fail(KPLC_EXPECT_QUOTE);
                c = EscapedChar();
            }
            if (pos_ >= len_ || src_[pos_] != '\'') Fail(KPLC_EXPECT_QUOTE);
            ++pos_;
            lastTokenEnd_ = pos_;
            bytes.push_back(uint8_t(c));
            return;
        }
        if (pos_ >= len_ || !(IsDigit(src_[pos_]) || src_[pos_] == '+' || src_[pos_] == '-'))
            FailAt(KPLC_EXPECT_NUMBER, eAt);
        Number n = SignedNumber();
        StoreElement(bytes, v.type, n, eAt);
    };
    if (v.type & kKplStoreScalar) {
        element();
    } else if ((v.type & 7) == KPLSTORE_CHAR && Peek() == '"') {
        std::string s = ReadString();
        if (int32_t(s.size()) > v.count) FailAt(KPLC_CANNOT_INITIALISE, at);
        bytes.assign(s.begin(), s.end());
    } else {
        Expect('{', KPLC_EXPECT_BRACE_OPEN);
        int32_t n = 0;
        while (Peek() != '}') {
            if (n >= v.count) Fail(KPLC_EXPECT_BRACE_CLOSE);
            element();
            ++n;
            if (!Accept(',')) break;
        }
        Expect('}', KPLC_EXPECT_BRACE_CLOSE);
    }
    int32_t size = KplElementSize(v.type) * (v.count ? v.count : 1);
    bytes.resize(size_t(size), 0);
    if (int32_t(init_.size() + bytes.size()) + 1 > kInitAreaSize - 8) FailAt(KPLC_CANNOT_INITIALISE, at);
    init_.push_back(uint8_t(index));
    init_.insert(init_.end(), bytes.begin(), bytes.end());
    ++initEntries_;
}

void Compiler::FinishBlock() {
    std::vector<uint8_t> head;
    if (!vars_.empty()) {
        std::vector<uint8_t> desc, storage;
        int32_t n = int32_t(vars_.size());
        for (const Variable& v : vars_) {
            int32_t offset = 3 * n + int32_t(storage.size());
            desc.push_back(v.type);
            desc.push_back(uint8_t(offset));
            desc.push_back(uint8_t(offset >> 8));
            if (v.count) {
                storage.push_back(uint8_t(v.count));
                storage.push_back(uint8_t(v.count >> 8));
            }
            storage.insert(storage.end(), size_t(KplElementSize(v.type) * (v.count ? v.count : 1)), 0);
        }
        int32_t length = int32_t(desc.size() + storage.size());
        head.push_back(KPLOP_DEFVAR);
        head.push_back(uint8_t(n));
        head.push_back(uint8_t(length));
        head.push_back(uint8_t(length >> 8));
        head.insert(head.end(), desc.begin(), desc.end());
        head.insert(head.end(), storage.begin(), storage.end());
    }
    if (initEntries_ > 0) {
        int32_t length = 1 + int32_t(init_.size());
        head.push_back(KPLOP_INIT);
        head.push_back(0);
        head.push_back(uint8_t(length));
        head.push_back(uint8_t(length >> 8));
        head.push_back(uint8_t(initEntries_));
        head.insert(head.end(), init_.begin(), init_.end());
    }
    if (!head.empty()) {
        code.insert(code.begin() + blockStart_, head.begin(), head.end());
        for (Comment& c : comments)
            if (c.offset >= blockStart_) c.offset += int32_t(head.size());
        lastRead_ = -1;
    }
    varOffset_ += int32_t(vars_.size());
    vars_.clear();
    init_.clear();
    initEntries_ = 0;
}

void Compiler::PatchProcLength() {
    if (procHeader_ < 0) return;
    int32_t rest = int32_t(code.size()) - (procHeader_ + 3);
    if (rest > 65535) Fail(KPLC_NO_ROOM);
    code[size_t(procHeader_) + 1] = uint8_t(rest);
    code[size_t(procHeader_) + 2] = uint8_t(rest >> 8);
}

void Compiler::Run() {
    IndexKeywords();
    for (;;) {
        SkipBlanks();
        if (pos_ >= len_) break;
        Statement();
    }
    pos_ = len_;
    if (!anything) return;
    FinishBlock();
    PatchProcLength();
    Emit(KPLOP_END);
}

}  // namespace

const char* KplCompileErrorText(int32_t n) {
    if (n < 19 || n > 48) return "";
    return kErrorTexts[n - 19];
}

int32_t CompileKpl(const char* source, int32_t sourceLength, uint8_t* output, int32_t outputCapacity,
                   uint8_t* comments, int32_t commentsCapacity, uint8_t* names, int32_t namesCapacity) {
    if (source == nullptr || sourceLength < 0) sourceLength = 0;
    int32_t length = 0;
    while (length < sourceLength && source[length] != 0) ++length;  // a NUL ends the text
    gKplCompileErrorOffset = 0;
    try {
        Compiler c(source ? source : "", length);
        try {
            c.Run();
        } catch (const Failure& f) {
            gKplCompileErrorOffset = f.pos < 0 ? 0 : f.pos > length ? length : f.pos;
            gKplInstructionStart = reinterpret_cast<uint8_t*>(const_cast<char*>(source)) + gKplCompileErrorOffset;
            return -f.code;
        }
        int32_t size = int32_t(c.code.size());
        auto noRoom = [&]() {
            gKplCompileErrorOffset = length;
            gKplInstructionStart = reinterpret_cast<uint8_t*>(const_cast<char*>(source)) + length;
            return -KPLC_NO_ROOM;
        };
        if (size > 0 && (output == nullptr || size > outputCapacity)) return noRoom();
        if (names) {
            int32_t need = KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * int32_t(c.names.size());
            if (need > namesCapacity || need > 65535) return noRoom();
            std::memset(names, 0, size_t(need));
            StoreU16(names, KPLNAMES_KIND, 2);
            StoreU16(names, KPLNAMES_LENGTH, uint16_t(need));
            StoreU16(names, KPLNAMES_COUNT, uint16_t(c.names.size()));
            for (size_t k = 0; k < c.names.size(); ++k) {
                uint8_t* e = names + KPLNAMES_ENTRIES + KPLNAMES_ENTRY_SIZE * k;
                e[0] = c.names[k].first;
                std::memcpy(e + 1, c.names[k].second.data(), c.names[k].second.size());
            }
        }
        if (comments) {
            int32_t need = KPLCOMMENTS_ENTRIES + 2;
            for (const Comment& m : c.comments) need += 2 + int32_t(m.text.size()) + 1;
            if (need > commentsCapacity || need > 65535) return noRoom();
            StoreU16(comments, KPLCOMMENTS_KIND, 3);
            StoreU16(comments, KPLCOMMENTS_LENGTH, uint16_t(need));
            int32_t at = KPLCOMMENTS_ENTRIES;
            for (const Comment& m : c.comments) {
                StoreI16(comments, at, int16_t(m.offset));
                std::memcpy(comments + at + 2, m.text.data(), m.text.size());
                comments[at + 2 + int32_t(m.text.size())] = 0;
                at += 2 + int32_t(m.text.size()) + 1;
            }
            StoreI16(comments, at, kKplCommentsEnd);
        }
        if (size > 0) std::memcpy(output, c.code.data(), size_t(size));
        KplCodeChanged();  // the output may be code a run has decoded
        return size;
    } catch (...) {
        gKplCompileErrorOffset = 0;
        gKplInstructionStart = reinterpret_cast<uint8_t*>(const_cast<char*>(source));
        return -KPLC_NO_ROOM;
    }
}
