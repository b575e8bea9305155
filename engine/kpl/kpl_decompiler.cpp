/*
 * Turns the byte code of a KPL program back into source text, and measures single instructions for
 * whoever steps through such code. A run cuts the code into a list of instructions, loads variable
 * names, stored comments and procedure names, then takes the main part and the procedures in code
 * order. For each part an operand stack rebuilds expression nodes and nested statements, which are
 * printed as masked lines; a last pass indents and breaks those lines. Code offsets survive
 * through these steps, because comments and the mark of the current instruction are placed by
 * them. Anything that does not fit the expected shape abandons the whole run rather than giving
 * partial text.
 */
#include "engine/kpl/kpl_decompiler.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/bytes.h"
#include "engine/core/config.h"
#include "engine/core/message_table.h"
#include "engine/core/world_db.h"
#include "engine/kpl/kpl_interpreter.h"
#include "engine/kpl/kpl_keywords.h"
#include "engine/kpl/kpl_local.h"
#include "engine/shape/shape_data.h"

// After a successful call this points at the mark byte inside the caller's output buffer, or is
// null when no mark was written. It holds no memory of its own, so it goes stale together with
// that buffer.
char* gKplDecompiledMark;

// ---- instruction lengths ---------------------------------------------------------------------------
int32_t KplInstructionLengthIn(const uint8_t* p, int64_t available) {
    // The result is -1 for whatever does not lie wholly within `available`, so a caller can step
    // by a positive result without passing the end. The forms of variable length check that their
    // header is there before they read a count from it.
    if (p == nullptr || available < 1) return -1;
    int64_t len;
    switch (p[0]) {
        case 11: case 240: case 244: case 248: case 252: case 253: case 254: case 255: len = 2; break;
        case 1: case 2: case 5: case 6: case 7: case 9: case 12: case 18: case 23: case 24:
        case 239: case 241: case 245: case 249: len = 3; break;
        case 242: case 246: case 250: len = 4; break;
        case 236: case 238: case 243: case 247: case 251: len = 5; break;
        case 13: len = 7; break;
        case 10: len = 12; break;
        case 14:
            if (available < 7) return -1;
            // Two count bytes size the tail: with p[5] = 2 and p[6] = 1 the instruction takes 7 +
            // 12 + 4 = 23 bytes.
            len = 7 + 6 * p[5] + 4 * p[6];
            break;
        case 15:
        case 16:
            // The stored length is signed; a negative one is refused here because added to the
            // header it could still give a small, believable size.
            if (available < DECL_DESCRIPTORS || LoadI16(p, DECL_LENGTH) < 0) return -1;
            len = DECL_DESCRIPTORS + int64_t(LoadI16(p, DECL_LENGTH));
            break;
        case 17:
        case 20:
            if (available < KPLTABLE_ENTRIES) return -1;
            // Entries are four bytes each, so a count of 3 adds 12 bytes to the header.
            len = KPLTABLE_ENTRIES + 4 * int64_t(p[KPLTABLE_COUNT]);
            break;
        case 19:
        case 21:
            if (available < KPLSTRING_TEXT || LoadI16(p, KPLSTRING_LENGTH) < 0) return -1;
            len = KPLSTRING_TEXT + int64_t(LoadI16(p, KPLSTRING_LENGTH));
            break;
        case 22:
            if (available < KPLCALL16_ARITY + 1) return -1;
            // The high half of the arity byte is the number of arguments, and each adds one byte.
            // An arity byte of 0x21 thus gives KPLCALL16_ARITY + 2 + 2.
            len = KPLCALL16_ARITY + 2 + (p[KPLCALL16_ARITY] >> 4);
            break;
        default: len = 1; break;
    }
    // The fixed forms get their bound check here: a three-byte instruction with two bytes left
    // gives -1.
    if (len < 1 || len > available) return -1;
    return int32_t(len);
}

// Practically unbounded, so the caller must already know that the instruction is complete in
// memory. Null and negative length fields still give -1.
int32_t KplInstructionLength(const uint8_t* instruction) { return KplInstructionLengthIn(instruction, INT32_MAX); }

namespace {

// Parse calls itself for nested blocks, and printing recurses over the same nesting, so this limit
// bounds the stack used by both. A part's own statement list counts as the first level; going
// deeper fails the run.
constexpr int kMaxNesting = 256;

// Thrown by Bad() and caught in Run. It carries no reason, since the caller learns just that the
// program cannot be shown.
struct Fail {};

// An instruction by its offset, length and opcode. The list is filled in ascending order of `at`,
// and IndexAt's binary search depends on that.
struct Ins {
    int32_t at;
    int32_t len;
    int32_t op;  // decoded opcode; literal forms keep their first byte
};

enum NodeKind { kInt, kFixed, kFloat, kObject, kString, kVar, kGvar, kKeyword, kUnary, kBinary, kIndex, kCall, kTable, kAlloc };
// What the surroundings want from a node: its value, a reference, or something to put '[' behind.
// The same node is written as `x`, `&x`, `*x` or `(&x)` depending on this and on whether it was
// read.
enum Slot { kValue, kReference, kIndexBase };

// A node of an expression tree. Operands are numbers into the shared node vector, and they are
// added before the node that uses them.
struct Node {
    NodeKind kind;
    int32_t at = -1;      // code offset of the instruction
    int32_t readAt = -1;  // code offset of its automatic read
    // Meaning depends on the kind: an integer or fixed value, the raw bits of a float, an object,
    // variable or procedure number, or the byte count of an alloc.
    int32_t value = 0;
    // For integers 0 is decimal, 1 hexadecimal and 2 binary. For tables 1 means that the first
    // entry is written with '#'.
    int32_t notation = 0;
    // Keyword record, set for keyword, unary and binary nodes and null for the other kinds.
    const uint8_t* rec = nullptr;
    std::vector<int32_t> kids;
    std::vector<int32_t> entries;
    // A variable's name or a string's bytes. For an integer it holds the literal's opcode byte as
    // one character, and is empty for the one-byte constants; the variable cases test this to
    // learn how the number was encoded.
    std::string text;
    bool readable = false;  // the compiler reads it at once unless '&' or '[' follows
    // Set when a later dereference was folded into this node instead of getting a node of its own.
    bool read = false;
    // When false the node cannot be an operand and becomes a statement as soon as it is built.
    bool hasValue = true;
    bool swapped = false;   // statement form of an assignment
};

// A statement with its nested bodies. Which fields count depends on `kind`: `alt` is the else
// branch, `cases` pairs a case value with its body, and `node` stays -1 where there is no
// expression.
struct Stmt {
    enum Kind { kExpr, kIf, kWhile, kDo, kRepeat, kSwitch, kBreak, kReturn, kResume, kLock } kind;
    // Half-open code range [at, end). For statements with operands it begins at the first operand
    // and not at the opcode that completes them, so a comment or mark on a condition's code finds
    // its statement.
    int32_t at = 0, end = 0;
    int32_t node = -1;
    std::vector<Stmt> body, alt;
    std::vector<std::pair<int32_t, std::vector<Stmt>>> cases;
    // Tells an empty else branch from none at all, which an empty `alt` could not.
    bool hasDefault = false;
    int32_t n = 0, m = 0;
};

// One line of text before layout, with its indent in levels. `text` and `mask` must stay equally
// long, since Layout reads them with the same index.
struct Line {
    int32_t indent;
    std::string text;
    std::string mask;  // per character: 0 code, 1 string literal, 2 never broken, 3 escape tail
    bool comment;
};

struct Comment {
    int32_t offset;
    std::string text;
};

// Variables of one program part. `types` and `names` have one element per variable; an empty name
// means that none could be used.
struct Block {
    int32_t base = 0;             // program-wide number of its first variable
    std::vector<uint8_t> types;   // descriptor types
    std::vector<std::string> names;
};

// Accepts one to eight characters from ASCII letters, digits and underscore, not starting with a
// digit and not a reserved word. `1x` fails on its first character, and a nine-letter name on its
// length.
bool ValidName(const std::string& s) {
    if (s.empty() || s.size() > 8) return false;
    char c = s[0];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) return false;
    for (char d : s)
        if (!((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9') || d == '_')) return false;
    return !IsKplReservedName(s.c_str(), int32_t(s.size()));
}

// Changes ASCII letters alone, independent of the locale; bytes above 127 stay as they are.
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// Gives an empty string when the object has no such record. The name ends at a zero byte, at its
// field size or at the record's own length, whichever comes first, so a short record is not read
// past its end.
std::string ObjectName(int32_t n) {
    const uint8_t* r = FindObjectRecord(uint32_t(n), 0);
    if (!r) return std::string();
    int32_t len = LoadU16(r, T_SHAPENAME::kLength);
    std::string s;
    for (int32_t k = 0; k < T_SHAPENAME::kNameSize && T_SHAPENAME::kName + k < len && r[T_SHAPENAME::kName + k]; ++k)
        s.push_back(char(r[T_SHAPENAME::kName + k]));
    return s;
}

// The first object (in number order) with this name, as the compiler finds it.
int32_t ObjectByName(const std::string& name) {
    // Case is ignored and -1 means not found. Callers write a name just when this search leads
    // back to the number they started from: if objects 5 and 9 share a name, 9 is written as #9.
    std::string want = Upper(name);
    for (int32_t n = 0; n < kMaxObjects; ++n) {
        if (gObjectAttrTop[n] < 0) continue;
        std::string s = ObjectName(n);
        if (!s.empty() && Upper(s) == want) return n;
    }
    return -1;
}

// Holds the state of a single run; the instruction, node and line lists are not cleared, so a new
// object is needed for each program. The code, comment and name records are kept as pointers and
// must outlive it.
class Decompiler {
public:
    Decompiler(const uint8_t* code, int32_t length, const uint8_t* comments, const uint8_t* names)
        : code_(code), length_(length), commentsRec_(comments), namesRec_(names) {}
    // Returns false when the program cannot be shown.
    bool Run(std::string* out, int32_t* markAt);

private:
    const uint8_t* code_;
    int32_t length_;
    const uint8_t* commentsRec_;
    const uint8_t* namesRec_;
    std::vector<Ins> ins_;
    // Nodes of the whole program, addressed by index; the numbers stay valid from one part to the
    // next.
    std::vector<Node> nodes_;
    std::vector<Line> lines_;
    std::vector<Comment> comments_;
    // Comments before this index have been written. It moves forward only, which works because the
    // comments are sorted by offset.
    size_t nextComment_ = 0;
    std::vector<std::string> programNames_;  // by program-wide number
    std::vector<std::string> procNames_;     // of the world root program
    // Variables of the part in hand. Part replaces it before parsing, because both Expression and
    // Declarations look names and types up here.
    Block block_;
    // Code offset of the instruction to mark, or -1 for none.
    int32_t markAt_ = -1;
    // Set once the mark byte is in the text; the places that could write it test this first, so
    // the text gets one at most.
    bool marked_ = false;
    int32_t depth_ = 0;

    [[noreturn]] static void Bad() { throw Fail{}; }
    // Turns a code offset into an instruction index. A jump into the middle of an instruction, or
    // beyond the last one, matches no start and fails the run.
    int32_t IndexAt(int32_t offset) const {
        auto it = std::lower_bound(ins_.begin(), ins_.end(), offset, [](const Ins& a, int32_t o) { return a.at < o; });
        if (it == ins_.end() || it->at != offset) Bad();
        return int32_t(it - ins_.begin());
    }
    // The signed distance counts from three bytes after the opcode: at offset 10 a stored -5 leads
    // to 10 + 3 - 5 = 8.
    int32_t Target(const Ins& i) const { return i.at + 3 + LoadI16(code_, i.at + 1); }
    // Same starting point, but the distance is unsigned, so switch and case reach up to 65535
    // bytes forward and cannot point back.
    int32_t ForwardTarget(const Ins& i) const { return i.at + 3 + LoadU16(code_, i.at + 1); }
    // Does not return null: an unknown or reserved opcode fails the run here, so callers use the
    // record without a test.
    const uint8_t* Record(int32_t op) const {
        const uint8_t* r = FindKplKeywordByOpcode(op);
        if (!r || KplKeywordKind(r) == KPLKIND_RESERVED) Bad();
        return r;
    }

    void Decode();
    void ReadNames();
    void ReadComments();
    void ReadRootProcedures();
    void Part(int32_t first, int32_t last, int32_t* varBase);
    void Parse(int32_t i0, int32_t i1, std::vector<Stmt>* out, std::vector<int32_t>* residue);
    int32_t Add(Node n) {
        nodes_.push_back(std::move(n));
        return int32_t(nodes_.size()) - 1;
    }
    void Expression(const Ins& in, std::vector<int32_t>& st, std::vector<Stmt>* out, int32_t stmtAt);

    // ---- text ----
    struct Text {
        // Characters and their mask, kept equally long by both forms of Add.
        std::string s, m;
        void Add(const std::string& t, char mask = 0) {
            s += t;
            m.append(t.size(), mask);
        }
        void Add(const Text& t) {
            s += t.s;
            m += t.m;
        }
    };
    // A piece of an expression's text still to be written: words as they
    // stand (a range of the words' store), the mark check of a node, or a
    // node's text in a slot, bare or as a primary (in parentheses unless it
    // is one).
    struct Piece {
        enum Kind : uint8_t { kWords, kMark, kNode, kPrimary } kind;
        Slot slot;
        int32_t at;      // the node; for words, where they start in the store
        int32_t length;  // words: how many characters
    };
    // The pieces of one node's text, in order; its words go to the store.
    struct Pieces {
        std::vector<Piece>* list;
        Text* store;
        // The store's characters from `from` on belong to the words piece
        // last in the list.
        void Cover(size_t from) {
            // Words that directly continue the last piece lengthen it: a piece at 4 with length 3
            // ends at 7, so characters stored from 7 on join it. An empty addition leaves no
            // piece.
            size_t to = store->s.size();
            if (to == from) return;
            Piece* last = list->empty() ? nullptr : &list->back();
            if (last && last->kind == Piece::kWords && size_t(last->at) + size_t(last->length) == from)
                last->length += int32_t(to - from);
            else
                list->push_back({Piece::kWords, kValue, int32_t(from), int32_t(to - from)});
        }
        void Add(const std::string& t, char mask = 0) {
            size_t from = store->s.size();
            store->Add(t, mask);
            Cover(from);
        }
        void Node(int32_t id, Slot slot) { list->push_back({Piece::kNode, slot, id, 0}); }
        void Primary(int32_t id, Slot slot) { list->push_back({Piece::kPrimary, slot, id, 0}); }
        void Mark(int32_t id) { list->push_back({Piece::kMark, kValue, id, 0}); }
    };
    // The text of node `id` in the slot. Written piece by piece from a list
    // on the heap, not by recursion, so that an expression as deeply nested
    // as a program can hold (a chain of 30,000 additions) costs no stack.
    Text Print(int32_t id, Slot slot);
    void Expand(int32_t id, Slot slot, Pieces t);
    bool PointsAt(const Node& n, Slot slot) const;
    bool StartsWithSign(int32_t id, Slot slot) const;
    std::string ProcedureName(const Node& n) const;
    // A node matches by its own offset or by that of the dereference folded into it, since that
    // instruction has no node that could carry the mark.
    void MarkIf(Text& t, const Node& n) {
        if (markAt_ >= 0 && !marked_ && (n.at == markAt_ || n.readAt == markAt_)) {
            t.Add(std::string(1, char(kKplMarkByte)));
            marked_ = true;
        }
    }
    static std::string IntText(int32_t v, int32_t notation);
    static std::string FixedText(int32_t raw);
    static std::string FloatText(float f);
    static void StringText(Text& t, const uint8_t* bytes, int32_t n);
    std::string VarName(int32_t local) const;
    void AddLine(int32_t indent, const Text& t, bool comment = false) { lines_.push_back({indent, t.s, t.m, comment}); }
    void AddText(int32_t indent, const std::string& text) {
        Text t;
        t.Add(text);
        AddLine(indent, t);
    }
    // A line `head` expression `tail`.
    void AddExprLine(int32_t indent, const char* head, int32_t node, const char* tail) {
        Text t;
        t.Add(head);
        t.Add(Print(node, kValue));
        t.Add(tail);
        AddLine(indent, t);
    }
    // The else branch of an if or switch, when it has one.
    void ElseBody(const Stmt& s, int32_t indent) {
        if (!s.hasDefault) return;
        AddText(indent, "else");
        Body(s.alt, indent);
    }
    // Puts the mark of the current instruction at the start of line k.
    void MarkLine(size_t k) {
        // Text and mask each get one character, or each later mask value would describe the wrong
        // character.
        lines_[k].text.insert(lines_[k].text.begin(), char(kKplMarkByte));
        lines_[k].mask.insert(lines_[k].mask.begin(), char(0));
        marked_ = true;
    }
    void FlushComments(int32_t upTo, int32_t indent);
    void Statements(const std::vector<Stmt>& list, int32_t indent);
    void Statement(const Stmt& s, int32_t indent);
    void Body(const std::vector<Stmt>& list, int32_t indent);
    void Declarations(const uint8_t* decl, const uint8_t* init, int32_t indent);
    std::string Layout() const;
};

// ---- decoding --------------------------------------------------------------------------------------
void Decompiler::Decode() {
    // Reads up to the first KPLOP_END and ignores what follows it. That END is stored too, so it
    // is the last element of the list, which Run relies on.
    int32_t at = 0;
    for (;;) {
        if (at >= length_) Bad();  // no final end
        int32_t len = KplInstructionLengthIn(code_ + at, length_ - at);
        if (len < 0) Bad();
        uint8_t b = code_[at];
        int32_t op = b;
        // The length function can measure this byte, but there is no text for it, so the program
        // is refused.
        if (b == 254) Bad();
        // Two-byte opcodes are flattened into one number: 252 followed by 5 gives 256 + 5 = 261,
        // and 253 followed by 5 gives 517. The 255 form gets a range of its own, starting at
        // kKplExtensionOpcodeBase.
        if (b == 252 || b == 253) op = (b - 251) * 256 + code_[at + 1];
        if (b == 255) op = kKplExtensionOpcodeBase + code_[at + 1];
        ins_.push_back({at, len, op});
        at += len;
        if (b == KPLOP_END) break;
    }
}

void Decompiler::ReadNames() {
    if (!namesRec_) return;
    // One slot for each number from 0 to 255. If a number has several entries the first one
    // counts. Without a names record the list stays empty and lookups give no name.
    programNames_.assign(256, std::string());
    for (const KplNameEntry& e : KplNameEntries(namesRec_))
        if (programNames_[e.variable].empty()) programNames_[e.variable] = e.name;
}

void Decompiler::ReadComments() {
    if (!commentsRec_) return;
    // An entry is a 16-bit code offset and a zero-terminated text: one at 10 with two characters
    // has its text at 12, its zero at 14 and the next entry at 15. Reading stops at the end marker
    // or the record's length, and a text without a terminating zero is dropped.
    int32_t len = LoadU16(commentsRec_, KPLCOMMENTS_LENGTH);
    int32_t at = KPLCOMMENTS_ENTRIES;
    while (at + 2 <= len) {
        int32_t offset = LoadI16(commentsRec_, at);
        if (offset == kKplCommentsEnd) break;
        int32_t t = at + 2;
        int32_t e = t;
        while (e < len && commentsRec_[e]) ++e;
        if (e >= len) break;
        comments_.push_back({offset, std::string(reinterpret_cast<const char*>(commentsRec_ + t), size_t(e - t))});
        at = e + 1;
    }
    // The sort must be stable so that several comments at the same offset keep their stored order.
    std::stable_sort(comments_.begin(), comments_.end(), [](const Comment& a, const Comment& b) { return a.offset < b.offset; });
}

void Decompiler::ReadRootProcedures() {
    for (const KplRootProcedure& p : KplRootProcedures()) {
        // Call instructions hold at most a 16-bit number, so names beyond 65536 could not be
        // referred to.
        if (procNames_.size() >= 65536) break;
        procNames_.push_back(p.name);
    }
}

std::string Decompiler::VarName(int32_t local) const {
    if (local < 0 || local >= int32_t(block_.names.size())) return std::string();
    return block_.names[size_t(local)];
}

// Applies one instruction to the operand stack `st`, which holds node numbers. Operands are
// popped, and the new node is pushed if it has a value or else appended to `out` as a statement
// that starts at `stmtAt`.
void Decompiler::Expression(const Ins& in, std::vector<int32_t>& st, std::vector<Stmt>* out, int32_t stmtAt) {
    auto pop = [&]() {
        // An instruction that needs more operands than there are fails the run.
        if (st.empty()) Bad();
        int32_t v = st.back();
        st.pop_back();
        return v;
    };
    const uint8_t* p = code_ + in.at;
    uint8_t b = p[0];
    Node n;
    n.at = in.at;
    if (b >= KPLOP_INT_LITERAL && b <= 251 && in.op == b) {
        // Literal opcodes come in groups of four: the place within the group gives the size of 1
        // to 4 bytes, the group gives the notation. The fifth of them is therefore one byte shown
        // in hexadecimal.
        int32_t size = (b - KPLOP_INT_LITERAL) % 4 + 1;
        uint32_t v = 0;
        for (int32_t k = 0; k < size; ++k) v |= uint32_t(p[1 + k]) << (8 * k);
        int32_t shift = 32 - 8 * size;
        n.kind = kInt;
        // Extends the sign from the literal's own width: the single byte 0xFE is shifted up by 24
        // to 0xFE000000, and the shift back down gives -2.
        n.value = int32_t(v << shift) >> shift;
        n.notation = (b - KPLOP_INT_LITERAL) / 4;
        n.text = std::string(1, char(b));
        st.push_back(Add(n));
        return;
    }
    // A node with no operands of its own, pushed as it is.
    auto leaf = [&](NodeKind kind, int32_t value) {
        n.kind = kind;
        n.value = value;
        st.push_back(Add(n));
    };
    int32_t op = in.op;
    switch (op) {
        case 40: case 41: case 42: case 43: case 44: {
            // Constants without operand bytes. Their node keeps an empty `text`, which sets them
            // apart from literals that carry bytes.
            static const int32_t kValues[] = {0, 1, 2, -1, -2};
            leaf(kInt, kValues[op - 40]);
            return;
        }
        case KPLOP_FIXED_LITERAL:
            leaf(kFixed, LoadI32(p, KPLLITERAL_VALUE));
            return;
        case KPLOP_FLOAT_LITERAL:
            leaf(kFloat, LoadI32(p, KPLLITERAL_VALUE));
            return;
        case KPLOP_OBJNUM_LITERAL:
            leaf(kObject, LoadU16(p, KPLLITERAL_VALUE));
            return;
        case KPLOP_STRING:
            // The bytes are copied with their terminating zero, which Expand takes off when it
            // writes the string.
            n.text.assign(reinterpret_cast<const char*>(p + KPLSTRING_TEXT), size_t(in.len - KPLSTRING_TEXT));
            leaf(kString, 0);
            return;
        case KPLOP_ALLOC:
            // Laid out like a string, but just the number of bytes is kept.
            leaf(kAlloc, in.len - KPLSTRING_TEXT);
            return;
        case KPLOP_TABLE:
        case KPLOP_TABLE_OBJ:
            n.kind = kTable;
            // The one operand is what appears in parentheses after `table`; the entries come from
            // the instruction itself.
            n.kids.push_back(pop());
            n.notation = op == KPLOP_TABLE_OBJ;
            for (int32_t k = 0; k < p[KPLTABLE_COUNT]; ++k) n.entries.push_back(LoadI32(p, size_t(KPLTABLE_ENTRIES + 4 * k)));
            st.push_back(Add(n));
            return;
        case KPLOP_CALL16: {
            n.kind = kCall;
            n.value = LoadU16(p, KPLCALL16_NUMBER);
            int32_t args = p[KPLCALL16_ARITY] >> 4;
            // The low half of the arity byte says whether the call gives a value. 0x20 is a call
            // with two arguments and none, so it becomes a statement.
            n.hasValue = (p[KPLCALL16_ARITY] & 0x0F) != 0;
            n.kids.resize(size_t(args));
            // The last argument is on top of the stack, so the list is filled from the back. The
            // keyword case below does the same.
            for (int32_t k = args - 1; k >= 0; --k) n.kids[size_t(k)] = pop();
            break;
        }
        case KPLOP_CALL8:
            n.kind = kCall;
            n.value = p[1];
            n.hasValue = true;
            break;
        case KPLOP_INDEX: {
            n.kind = kIndex;
            // The index was pushed after its base, so it comes off first.
            int32_t i = pop();
            n.kids = {pop(), i};
            n.readable = true;
            st.push_back(Add(n));
            return;
        }
        case KPLOP_DEREF: {
            int32_t x = pop();
            Node& t = nodes_[size_t(x)];
            // The plain name of a readable node already stands for one read, so the first
            // dereference is absorbed. For a pointer variable followed by two dereferences, the
            // first marks it as read and the second becomes a unary node around it.
            if (t.readable && !t.read) {
                t.read = true;
                t.readAt = in.at;
                st.push_back(x);
                return;
            }
            n.kind = kUnary;
            n.rec = Record(KPLOP_DEREF);
            n.kids = {x};
            st.push_back(Add(n));
            return;
        }
        case 142: {  // a local variable when its number is a literal as the compiler writes it
            int32_t a = pop();
            const Node& lit = nodes_[size_t(a)];
            // Accepted are the constants 0 to 2 and a decimal literal of one byte, within the
            // declared variables. A 5 held in two bytes stays a keyword with a number as its
            // argument, because the name alone would not stand for that encoding.
            bool plain = lit.kind == kInt && lit.notation == 0 && lit.value >= 0 && lit.value < int32_t(block_.types.size()) &&
                         (lit.text.empty() ? lit.value <= 2 : uint8_t(lit.text[0]) == KPLOP_INT_LITERAL);
            if (plain) {
                n.kind = kVar;
                n.value = lit.value;
                // Arrays lack the scalar flag and are not read automatically, so their bare name
                // gets no '&'.
                n.readable = (block_.types[size_t(lit.value)] & kKplStoreScalar) != 0;
                n.text = VarName(lit.value);
                // Without a usable name control falls through to the keyword form, which states
                // the variable's number.
                if (!n.text.empty()) {
                    st.push_back(Add(n));
                    return;
                }
            }
            n.kind = kKeyword;
            n.rec = Record(142);
            n.kids = {a};
            n.readable = true;
            st.push_back(Add(n));
            return;
        }
        case 150: {  // another object's variable
            // The object was pushed last and is popped first.
            int32_t o = pop(), i = pop();
            const Node& vi = nodes_[size_t(i)];
            const Node& vo = nodes_[size_t(o)];
            // Just a literal object with a two-byte decimal variable number can be written as
            // `object.name`. Computed numbers and other encodings take the keyword form below.
            if (vi.kind == kInt && !vi.text.empty() && uint8_t(vi.text[0]) == KPLOP_INT_LITERAL + 1 && vo.kind == kObject &&
                vi.value >= 0 && vi.value < 256) {
                const uint8_t* rec = FindObjectRecord(uint32_t(vo.value), KplNamesRecordKind(ATTR_PROGRAM));
                const uint8_t* prog = GetObjectAttr(uint32_t(vo.value), ATTR_PROGRAM);
                std::string name;
                if (rec && prog) {
                    // The name must also lead back to the same number. With entries (3, a) and (5,
                    // a), number 5 finds the name a, but a leads to 3 first, so the name is
                    // dropped.
                    std::vector<KplNameEntry> entries = KplNameEntries(rec);
                    for (const KplNameEntry& e : entries)
                        if (name.empty() && e.variable == vi.value) name = e.name;
                    // The compiler takes the first entry of the name.
                    for (const KplNameEntry& e : entries) {
                        if (name.empty()) break;
                        if (e.name == name) {
                            if (e.variable != vi.value) name.clear();
                            break;
                        }
                    }
                    int32_t plen = LoadU16(prog, ATTRHEAD_LENGTH);
                    const uint8_t* c = prog + 4;
                    // The object's program must start with a declaration that covers this
                    // variable, and the descriptor must lie inside the program: number 2 needs 4 +
                    // 3 * 3 = 13 bytes. The type byte read further down depends on this check.
                    if (!(plen >= 8 && c[0] == KPLOP_DEFVAR && vi.value < c[1] && 4 + 3 * (vi.value + 1) <= plen - 4)) name.clear();
                    if (!name.empty() && ValidName(name) && vo.value <= 9999) {
                        n.kind = kGvar;
                        n.value = vi.value;
                        n.text = name;
                        n.kids = {o};
                        n.readable = (c[4 + 3 * vi.value] & kKplStoreScalar) != 0;
                        st.push_back(Add(n));
                        return;
                    }
                }
            }
            n.kind = kKeyword;
            n.rec = Record(150);
            n.kids = {i, o};
            n.readable = true;
            st.push_back(Add(n));
            return;
        }
        default: {
            const uint8_t* r = Record(op);
            if (r[0] == 0) Bad();
            int32_t cls = KplKeywordClass(r);
            // Keywords of other classes have no expression form here, so the program is refused.
            if (cls != KPLCLASS_ORDINARY && cls != KPLCLASS_MESSAGE && cls != KPLCLASS_INDEX) Bad();
            n.rec = r;
            int32_t args = KplKeywordArgCount(r);
            n.kids.resize(size_t(args));
            if (KplKeywordKind(r) == KPLKIND_STATEMENT_ASSIGN) {
                // (value, reference): shown as the assignment it performs.
                n.kind = kBinary;
                // The reference is on top of the stack and the value below it. The operands are
                // stored reference first, so that the text reads from left to right as an
                // assignment.
                int32_t ref = pop(), value = pop();
                n.kids = {ref, value};
                n.swapped = true;
                n.hasValue = false;
                break;
            }
            for (int32_t k = args - 1; k >= 0; --k) n.kids[size_t(k)] = pop();
            if (KplKeywordIsOperator(r))
                n.kind = args == 2 ? kBinary : kUnary;
            else
                n.kind = kKeyword;
            n.hasValue = KplKeywordResults(r) != 0;
            // For keywords whose record says that the result is read at once, a dereference that
            // follows is folded in, and a missing one shows as '&'.
            n.readable = n.kind == kKeyword && KplKeywordResultIsRead(r);
            break;
        }
    }
    int32_t id = Add(n);
    if (nodes_[size_t(id)].hasValue) {
        st.push_back(id);
        return;
    }
    // A node without a value has to be a complete statement. Values still waiting below it would
    // have been computed before it, an order that separate statements cannot express.
    if (!st.empty()) Bad();
    Stmt s;
    s.kind = Stmt::kExpr;
    s.at = stmtAt;
    s.end = in.at + in.len;
    s.node = id;
    out->push_back(std::move(s));
}

// Statements of instructions [i0, i1); values left over go to `residue`
// (a `do` loop's condition), else there must be none.
void Decompiler::Parse(int32_t i0, int32_t i1, std::vector<Stmt>* out, std::vector<int32_t>* residue) {
    // Works through the range by index, handing nested ranges to itself. The level is not restored
    // on failure, which does no harm because a failure ends the run.
    if (++depth_ > kMaxNesting) Bad();
    std::vector<int32_t> st;
    int32_t stmtAt = i0 < int32_t(ins_.size()) ? ins_[size_t(i0)].at : 0;
    int32_t i = i0;
    // Takes the one operand of a control statement. Anything but exactly one waiting value fails.
    auto popOnly = [&]() {
        if (st.size() != 1) Bad();
        int32_t v = st.back();
        st.clear();
        return v;
    };
    // Adds a statement that has no expression; values must not be waiting on the stack at that
    // point.
    auto simple = [&](Stmt::Kind k, int32_t at, int32_t end) {
        if (!st.empty()) Bad();
        Stmt s;
        s.kind = k;
        s.at = at;
        s.end = end;
        out->push_back(std::move(s));
    };
    while (i < i1) {
        const Ins& in = ins_[size_t(i)];
        // An empty stack means that a new statement begins with this instruction. Later
        // instructions leave the offset alone until the statement is complete.
        if (st.empty()) stmtAt = in.at;
        switch (in.op) {
            case KPLOP_IF: {
                Stmt s;
                s.kind = Stmt::kIf;
                s.at = stmtAt;
                s.node = popOnly();
                // The jump leads just past the ELSE or ENDIF that closes the body, so the
                // instruction before the target tells which form this is. With IF at index 4 and
                // the target at 9, the body is 5 to 7 and index 8 decides; after an ELSE the other
                // branch starts at 9.
                int32_t j = IndexAt(Target(in));
                if (j <= i || j > i1) Bad();
                const Ins& before = ins_[size_t(j - 1)];
                if (before.op == KPLOP_ELSE && j - 1 > i) {
                    Parse(i + 1, j - 1, &s.body, nullptr);
                    int32_t k = IndexAt(Target(before));
                    // The ELSE in turn jumps past the ENDIF, which must be the last instruction
                    // before that target.
                    if (k <= j || k > i1 || ins_[size_t(k - 1)].op != KPLOP_ENDIF) Bad();
                    Parse(j, k - 1, &s.alt, nullptr);
                    s.hasDefault = true;
                    i = k;
                } else if (before.op == KPLOP_ENDIF && j - 1 > i) {
                    Parse(i + 1, j - 1, &s.body, nullptr);
                    i = j;
                } else {
                    Bad();
                }
                s.end = ins_[size_t(i - 1)].at + ins_[size_t(i - 1)].len;
                out->push_back(std::move(s));
                continue;
            }
            case KPLOP_DO: {
                if (!st.empty()) Bad();
                // Both `while` and `do` loops open with DO, and their closing jump returns to the
                // byte after it. This offset identifies the loop: inner loops jump back to heads
                // of their own, so the scan passes over them.
                int32_t head = in.at + 1;
                Stmt s;
                s.at = in.at;
                int32_t k = i + 1;
                for (; k < i1; ++k) {
                    const Ins& c = ins_[size_t(k)];
                    if (c.op == KPLOP_WHILE) {
                        int32_t m = IndexAt(Target(c));
                        // For a `while` loop, the WHILE jumps past an ENDWHILE that jumps back to
                        // this head. Both have to match, or the scan goes on.
                        if (m - 1 > k && m <= i1 && ins_[size_t(m - 1)].op == KPLOP_ENDWHILE && Target(ins_[size_t(m - 1)]) == head) {
                            s.kind = Stmt::kWhile;
                            std::vector<Stmt> none;
                            std::vector<int32_t> cond;
                            Parse(i + 1, k, &none, &cond);
                            // What stands between DO and WHILE is the condition, so it must leave
                            // one value and contain no statements.
                            if (!none.empty() || cond.size() != 1) Bad();
                            s.node = cond[0];
                            Parse(k + 1, m - 1, &s.body, nullptr);
                            i = m;
                            break;
                        }
                    }
                    if (c.op == KPLOP_UNTIL && Target(c) == head) {
                        s.kind = Stmt::kDo;
                        std::vector<int32_t> cond;
                        // Body and condition form one stretch here. The statements go to the body,
                        // and the single value left at the end is the condition.
                        Parse(i + 1, k, &s.body, &cond);
                        if (cond.size() != 1) Bad();
                        s.node = cond[0];
                        i = k + 1;
                        break;
                    }
                }
                if (k >= i1) Bad();
                s.end = ins_[size_t(i - 1)].at + ins_[size_t(i - 1)].len;
                out->push_back(std::move(s));
                continue;
            }
            case KPLOP_REPEAT: {
                Stmt s;
                s.kind = Stmt::kRepeat;
                s.at = stmtAt;
                s.node = popOnly();
                // The loop is closed by the NEXT that jumps back to the byte after REPEAT, so
                // nested repeats are not mistaken for it.
                int32_t head = in.at + 1;
                int32_t k = i + 1;
                while (k < i1 && !(ins_[size_t(k)].op == KPLOP_NEXT && Target(ins_[size_t(k)]) == head)) ++k;
                if (k >= i1) Bad();
                Parse(i + 1, k, &s.body, nullptr);
                i = k + 1;
                s.end = ins_[size_t(k)].at + 3;
                out->push_back(std::move(s));
                continue;
            }
            case KPLOP_SWITCH: {
                Stmt s;
                s.kind = Stmt::kSwitch;
                s.at = stmtAt;
                s.node = popOnly();
                // Without an else branch this is the offset past the closing ENDIF. With one it is
                // the start of the else body, three bytes after its ELSE. The checks below tell
                // the forms apart by that.
                int32_t endAt = ForwardTarget(in);
                int32_t k = i + 1;
                int32_t finish = -1;
                while (finish < 0) {
                    if (k >= i1) Bad();
                    const Ins& c = ins_[size_t(k)];
                    if (c.op == KPLOP_CASE) {
                        int32_t next = ForwardTarget(c);
                        // The case value is 32 bits wide and follows the opcode and the 16-bit
                        // jump distance.
                        int32_t value = LoadI32(code_, c.at + 3);
                        std::vector<Stmt> body;
                        int32_t nk = IndexAt(next);
                        if (nk <= k || nk > i1) Bad();
                        // The jump leads to another CASE, so this body ends there and the chain
                        // goes on.
                        if (next < endAt && ins_[size_t(nk)].op == KPLOP_CASE) {
                            Parse(k + 1, nk, &body, nullptr);
                            s.cases.push_back({value, std::move(body)});
                            k = nk;
                            continue;
                        }
                        // Last case without an else branch: the jump equals the switch's own end,
                        // and the ENDIF before it is not part of the body.
                        if (next == endAt && ins_[size_t(nk - 1)].op == KPLOP_ENDIF && nk - 1 > k) {
                            Parse(k + 1, nk - 1, &body, nullptr);
                            s.cases.push_back({value, std::move(body)});
                            finish = nk;
                            continue;
                        }
                        // Last case before an else branch. If the switch's end is 60, the ELSE
                        // must stand at 57, since it takes three bytes.
                        if (ins_[size_t(nk)].op == KPLOP_ELSE && next + 3 == endAt) {
                            Parse(k + 1, nk, &body, nullptr);
                            s.cases.push_back({value, std::move(body)});
                            k = nk;
                            continue;
                        }
                        Bad();
                    }
                    if (c.op == KPLOP_ELSE && c.at + 3 == endAt) {
                        // The ELSE jumps past the ENDIF, so the branch covers what lies between
                        // them and the switch ends at that target.
                        int32_t t = IndexAt(Target(c));
                        if (t <= k + 1 || t > i1 || ins_[size_t(t - 1)].op != KPLOP_ENDIF) Bad();
                        Parse(k + 1, t - 1, &s.alt, nullptr);
                        s.hasDefault = true;
                        finish = t;
                        continue;
                    }
                    // A switch without cases consists of the one-byte ENDIF alone.
                    if (c.op == KPLOP_ENDIF && s.cases.empty() && c.at + 1 == endAt) {
                        finish = k + 1;
                        continue;
                    }
                    Bad();
                }
                i = finish;
                s.end = ins_[size_t(i - 1)].at + ins_[size_t(i - 1)].len;
                out->push_back(std::move(s));
                continue;
            }
            case KPLOP_EXIT:
            // Two different opcodes leave a block, but both are written as `break`.
            case KPLOP_BREAK_REPEAT: simple(Stmt::kBreak, in.at, in.at + in.len); break;
            case 131: simple(Stmt::kReturn, in.at, in.at + in.len); break;
            // Return with a value, which must be the only one on the stack; opcode 131 above is
            // the form without.
            case 133: {
                Stmt s;
                s.kind = Stmt::kReturn;
                s.at = stmtAt;
                s.end = in.at + in.len;
                s.node = popOnly();
                out->push_back(std::move(s));
                break;
            }
            case KPLOP_RESUME: {
                if (!st.empty()) Bad();
                Stmt s;
                s.kind = Stmt::kResume;
                s.at = in.at;
                s.end = in.at + in.len;
                s.n = code_[in.at + 5];
                s.m = code_[in.at + 6];
                out->push_back(std::move(s));
                break;
            }
            case KPLOP_LOCK: simple(Stmt::kLock, in.at, in.at + in.len); break;
            // Marks an expression whose value is thrown away, such as a call made for its effect.
            // It gives no text, but its offset belongs to the statement.
            case KPLOP_DROP: {
                Stmt s;
                s.kind = Stmt::kExpr;
                s.at = stmtAt;
                s.end = in.at + in.len;
                s.node = popOnly();
                out->push_back(std::move(s));
                break;
            }
            // These have meaning just inside the structures handled above, which consume them
            // along with their bodies. Met on its own, one of them shows that the jumps do not fit
            // together.
            case KPLOP_END:
            case KPLOP_ELSE:
            case KPLOP_ENDIF:
            case KPLOP_UNTIL:
            case KPLOP_WHILE:
            case KPLOP_ENDWHILE:
            case KPLOP_NEXT:
            case KPLOP_PROC:
            case KPLOP_CASE:
            case KPLOP_DEFVAR:
            case KPLOP_INIT:
            case KPLOP_RESERVED_LITERAL:
            case 24 + 1 ... 32:
            case 34:
            case 35: Bad();
            default: Expression(in, st, out, stmtAt); break;
        }
        ++i;
    }
    // Left-over values are the condition of a loop when the caller asks for them, and otherwise an
    // error.
    if (residue)
        *residue = st;
    else if (!st.empty())
        Bad();
    --depth_;
}

// ---- text of expressions -------------------------------------------------------------------------------
std::string Decompiler::IntText(int32_t v, int32_t notation) {
    char buf[48];
    if (notation == 0) {
        std::snprintf(buf, sizeof buf, "%d", v);
        return buf;
    }
    bool negative = v < 0;
    // The magnitude is formed unsigned because the smallest integer has no positive counterpart:
    // -2147483648 in notation 1 becomes -0x80000000.
    uint32_t u = negative ? uint32_t(0) - uint32_t(v) : uint32_t(v);
    std::string s = negative ? "-" : "";
    if (notation == 1) {
        std::snprintf(buf, sizeof buf, "0x%x", u);
        return s + buf;
    }
    std::string bits;
    // The loop runs at least once, so zero gives 0b0; 5 gives 0b101.
    do {
        bits.insert(bits.begin(), char('0' + (u & 1)));
        u >>= 1;
    } while (u);
    return s + "0b" + bits;
}

std::string Decompiler::FixedText(int32_t raw) {
    char buf[48];
    // The raw value counts in steps of 1/65536: 98304 is written as 1.5000.
    std::snprintf(buf, sizeof buf, "%1.4f", raw / 65536.0);
    return buf;
}

std::string Decompiler::FloatText(float f) {
    char buf[64];
    double a = std::fabs(double(f));
    // Zero and moderate sizes get plain decimals, the rest an exponent: 0.5 becomes 0.500000, and
    // 0.0005 becomes 5.000000e-04.
    if (a == 0.0 || (a > 0.001 && a < 10000000.0))
        std::snprintf(buf, sizeof buf, "%1.6f", double(f));
    else
        std::snprintf(buf, sizeof buf, "%1.6e", double(f));
    return buf;
}

// Writes the literal with its quotes. Control bytes, quotes and backslashes are escaped, while
// bytes above 127 pass unchanged. The first character of an escape has mask 1 and the rest mask 3,
// which keeps Layout from splitting between them.
void Decompiler::StringText(Text& t, const uint8_t* bytes, int32_t n) {
    t.Add("\"", 1);
    for (int32_t k = 0; k < n; ++k) {
        uint8_t c = bytes[k];
        const char* e = nullptr;
        switch (c) {
            case 0: e = "\\0"; break;
            case '\\': e = "\\\\"; break;
            case '"': e = "\\\""; break;
            case 8: e = "\\b"; break;
            case 10: e = "\\n"; break;
            case 13: e = "\\r"; break;
            case 9: e = "\\t"; break;
            default: break;
        }
        char hex[8];
        // Control bytes without a short form are written as two hexadecimal digits: 7 becomes
        // \x07.
        if (!e && (c < 32 || c == 127)) {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            e = hex;
        }
        if (e) {
            t.Add(std::string(1, e[0]), 1);
            t.Add(std::string(e + 1), 3);
        } else {
            t.Add(std::string(1, char(c)), 1);
        }
    }
    t.Add("\"", 1);
}

// Kinds that can stand before '[' or after a unary operator without parentheses. Number literals
// are not among them and so get a pair in such places.
bool IsPrimaryKind(NodeKind k) {
    return k == kVar || k == kGvar || k == kKeyword || k == kCall || k == kIndex || k == kString || k == kObject ||
           k == kTable || k == kAlloc;
}

// A larger number binds more loosely. Nodes that are not binary give 0, so they are not
// parenthesized as operands of a binary operator.
int32_t Precedence(const Node& n) {
    if (n.kind != kBinary) return 0;
    return KplKeywordPrecedence(n.rec);
}

Decompiler::Text Decompiler::Print(int32_t id, Slot slot) {
    Text out, store;
    std::vector<Piece> todo{{Piece::kNode, slot, id, 0}};  // the next piece last
    std::vector<Piece> parts;
    while (!todo.empty()) {
        Piece p = todo.back();
        todo.pop_back();
        parts.clear();
        Pieces t{&parts, &store};
        switch (p.kind) {
            case Piece::kWords:
                out.s.append(store.s, size_t(p.at), size_t(p.length));
                out.m.append(store.m, size_t(p.at), size_t(p.length));
                continue;
            // Checked when the piece's turn comes and not when the node is expanded, so the mark
            // lands at the right place in `out`.
            case Piece::kMark: MarkIf(out, nodes_[size_t(p.at)]); continue;
            case Piece::kPrimary: {
                bool bare = IsPrimaryKind(nodes_[size_t(p.at)].kind) && !StartsWithSign(p.at, p.slot);
                if (!bare) t.Add("(");
                t.Node(p.at, p.slot);
                if (!bare) t.Add(")");
                break;
            }
            case Piece::kNode: Expand(p.at, p.slot, t); break;
        }
        // Pushed in reverse so that the first piece ends up on top.
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    }
    return out;
}

// Where a reference is wanted, a value that was read (a pointer variable's
// value, a dereference, pointer arithmetic) is the place it points at:
// written `*p`, `**p`, `*(p + 1)`.
bool Decompiler::PointsAt(const Node& n, Slot slot) const {
    return slot == kReference &&
           ((n.readable && n.read) || n.kind == kBinary || (n.kind == kUnary && KplKeywordOpcode(n.rec) == KPLOP_DEREF));
}

// Whether the text of a node of a primary kind begins with '&' or '-', so
// that as a primary it needs parentheses. Only a reference left unread (as a
// value) and a name can; an index begins with its base, itself a primary.
bool Decompiler::StartsWithSign(int32_t id, Slot slot) const {
    const Node& n = nodes_[size_t(id)];
    if (PointsAt(n, slot)) return false;
    bool unread = n.readable && !n.read;
    if (unread && slot == kValue) return true;
    // Expand puts its own parentheses around `&name` in this slot; answering true would give a
    // second pair.
    if (unread && slot == kIndexBase && n.kind != kIndex) return false;
    std::string name;
    if (n.kind == kVar) name = n.text;
    if (n.kind == kCall) name = ProcedureName(n);
    if (n.kind == kKeyword) {
        char word[9];
        KplKeywordName(n.rec, word);
        name = word;
    }
    return !name.empty() && (name[0] == '&' || name[0] == '-');
}

std::string Decompiler::ProcedureName(const Node& n) const {
    // A number without a name is shown as the message text for a missing procedure, so the program
    // can still be displayed.
    std::string name = n.value < int32_t(procNames_.size()) ? procNames_[size_t(n.value)] : std::string();
    return name.empty() ? std::string(Msg(kKplMissingProcedureMessage)) : name;
}

// The pieces of one node: its words, with its operands as nodes to write.
void Decompiler::Expand(int32_t id, Slot slot, Pieces t) {
    const Node& n = nodes_[size_t(id)];  // printing adds no nodes
    if (PointsAt(n, slot)) {
        // The inner piece asks for the value, for which PointsAt is false, so the node does not
        // come back to this branch.
        t.Add("*");
        t.Primary(id, kValue);
        return;
    }
    // A reference the compiler would have read, left unread.
    bool amp = n.readable && !n.read && slot == kValue;
    // An unread scalar before '[' is written `(&x)[i]`, because `&x[i]` is how an unread element
    // looks.
    bool paren = n.readable && !n.read && slot == kIndexBase && n.kind != kIndex;
    if (paren) t.Add("(");
    if (amp || paren) t.Add("&");
    // A binary node gets its mark directly before the operator instead, since its left operand
    // starts the text and has a mark check of its own.
    if (n.kind != kBinary) t.Mark(id);
    switch (n.kind) {
        case kInt: t.Add(IntText(n.value, n.notation)); break;
        case kFixed: t.Add(FixedText(n.value)); break;
        case kFloat: {
            float f;
            std::memcpy(&f, &n.value, 4);
            t.Add(FloatText(f));
            break;
        }
        case kObject: {
            std::string name = gConfigDisplayMode ? std::string() : ObjectName(n.value);
            // A name is used just when it is not the default one, contains nothing that would end
            // the quoted form, and leads back to this very object. Otherwise the number form with
            // '#' is written.
            bool byName = !name.empty() && name != Msg(kKplDefaultObjectNameMessage) &&
                          name.find_first_of("'\r\n") == std::string::npos && ObjectByName(name) == n.value &&
                          n.value <= 32700;
            if (byName)
                t.Add("'" + name + "'", 2);
            else
                t.Add("#" + std::to_string(n.value));
            break;
        }
        case kString: {
            int32_t len = int32_t(n.text.size());
            if (len > 0 && n.text[size_t(len - 1)] == 0) --len;  // the terminating NUL
            // StringText writes directly into the store, so the range it filled has to be recorded
            // afterwards.
            size_t from = t.store->s.size();
            StringText(*t.store, reinterpret_cast<const uint8_t*>(n.text.data()), len);
            t.Cover(from);
            break;
        }
        case kAlloc: t.Add("alloc(" + std::to_string(n.value) + ")"); break;
        case kTable: {
            t.Add("table(");
            t.Node(n.kids[0], kValue);
            t.Add(") {");
            for (size_t k = 0; k < n.entries.size(); ++k) {
                if (k) t.Add(", ");
                if (k == 0 && n.notation) t.Add("#");
                t.Add(std::to_string(n.entries[k]));
            }
            t.Add("}");
            break;
        }
        case kVar: t.Add(n.text); break;
        case kGvar: {
            const Node& o = nodes_[size_t(n.kids[0])];
            std::string name = gConfigDisplayMode ? std::string() : ObjectName(o.value);
            bool byName = !name.empty() && name != Msg(kKplDefaultObjectNameMessage) &&
                          name.find_first_of("'\r\n") == std::string::npos && ObjectByName(name) == o.value;
            if (byName)
                t.Add("'" + name + "'", 2);
            else
                t.Add("#" + std::to_string(o.value));
            t.Add("." + n.text);
            break;
        }
        case kCall: {
            t.Add(ProcedureName(n));
            if (!n.kids.empty()) {
                t.Add("(");
                for (size_t k = 0; k < n.kids.size(); ++k) {
                    if (k) t.Add(", ");
                    t.Node(n.kids[k], kValue);
                }
                t.Add(")");
            }
            break;
        }
        case kKeyword: {
            char name[9];
            KplKeywordName(n.rec, name);
            t.Add(name);
            if (!n.kids.empty()) {
                t.Add("(");
                for (size_t k = 0; k < n.kids.size(); ++k) {
                    if (k) t.Add(", ");
                    // The keyword's record says for each argument whether a reference is wanted,
                    // which decides between `x`, `&x` and `*x`.
                    uint8_t want = KplKeywordArgType(n.rec, int32_t(k));
                    t.Node(n.kids[k], want == KPLARG_REFERENCE ? kReference : kValue);
                }
                t.Add(")");
            }
            break;
        }
        case kIndex: {
            t.Primary(n.kids[0], kIndexBase);
            t.Add("[");
            t.Node(n.kids[1], kValue);
            t.Add("]");
            break;
        }
        case kUnary: {
            char name[9];
            KplKeywordName(n.rec, name);
            uint8_t want = KplKeywordArgType(n.rec, 0);
            t.Add(name);
            t.Primary(n.kids[0], want == KPLARG_REFERENCE ? kReference : kValue);
            break;
        }
        case kBinary: {
            char name[9];
            KplKeywordName(n.rec, name);
            int32_t p = KplKeywordPrecedence(n.rec);
            // Operators at level 23 group from the right, the others from the left. For the latter
            // an operand of equal level needs parentheses on the right only: `a - (b - c)` keeps
            // them, `(a - b) - c` is written without. At level 23 the sides change places.
            bool right = p == 23;
            const Node& l = nodes_[size_t(n.kids[0])];
            const Node& r = nodes_[size_t(n.kids[1])];
            // The record describes the operands as (value, reference), while a swapped node stores
            // them the other way round, so the wanted types are set by hand.
            uint8_t wl = n.swapped ? uint8_t(KPLARG_REFERENCE) : KplKeywordArgType(n.rec, 0);
            uint8_t wr = n.swapped ? uint8_t(KPLARG_ANY) : KplKeywordArgType(n.rec, 1);
            bool pl = Precedence(l) > p || (right && Precedence(l) == p);
            bool pr = Precedence(r) > p || (!right && Precedence(r) == p);
            if (pl) t.Add("(");
            t.Node(n.kids[0], wl == KPLARG_REFERENCE ? kReference : kValue);
            if (pl) t.Add(")");
            t.Add(" ");
            t.Mark(id);
            t.Add(name);
            t.Add(" ");
            if (pr) t.Add("(");
            t.Node(n.kids[1], wr == KPLARG_REFERENCE ? kReference : kValue);
            if (pr) t.Add(")");
            break;
        }
    }
    if (paren) t.Add(")");
}

// ---- text of statements ----------------------------------------------------------------------------
void Decompiler::FlushComments(int32_t upTo, int32_t indent) {
    // Writes the comments whose offset is not beyond `upTo`, each of them once. One that falls
    // inside a statement's code therefore appears before the next statement printed.
    while (nextComment_ < comments_.size() && comments_[nextComment_].offset <= upTo) {
        std::string text = comments_[nextComment_++].text;
        size_t a = text.find_first_not_of(" \t\r\n");
        size_t b = text.find_last_not_of(" \t\r\n");
        text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
        std::string inner = text;
        // Delimiters already in the stored text are taken off, so that they are not doubled when
        // new ones are added.
        if (inner.size() >= 4 && inner.compare(0, 2, "/*") == 0 && inner.compare(inner.size() - 2, 2, "*/") == 0)
            inner = inner.substr(2, inner.size() - 4);
        // An end sign within the text would close the comment early, so a blank is put between its
        // two characters.
        for (size_t k; (k = inner.find("*/")) != std::string::npos;) inner.replace(k, 2, "* /");
        if (!inner.empty() && inner.back() == '*') inner += ' ';
        std::string full = "/*" + inner + "*/";
        // One line per stored line.
        size_t start = 0;
        while (start <= full.size()) {
            size_t e = full.find_first_of("\r\n", start);
            std::string part = full.substr(start, e == std::string::npos ? std::string::npos : e - start);
            // Leading blanks go, since Layout indents each line anew.
            size_t lead = part.find_first_not_of(" \t");
            part = lead == std::string::npos ? std::string() : part.substr(lead);
            Text t;
            t.Add(part, 2);
            AddLine(indent, t, true);
            if (e == std::string::npos) break;
            start = e + 1;
            // A carriage return followed by a line feed counts as one line end; either alone
            // counts as well.
            if (full[e] == '\r' && start < full.size() && full[start] == '\n') ++start;
        }
    }
}

void Decompiler::Body(const std::vector<Stmt>& list, int32_t indent) {
    std::vector<Line> saved;
    // The body's lines are collected in an empty list so that they can be counted before braces
    // are chosen; the earlier lines are put back afterwards.
    saved.swap(lines_);
    if (list.empty()) {
        AddText(indent + 1, ";");
    } else {
        Statements(list, indent + 1);
    }
    std::vector<Line> body;
    body.swap(lines_);
    lines_.swap(saved);
    // A single line stands without braces. An inner `if` takes at least two lines and so gets
    // them, which keeps a following `else` from attaching to the wrong `if`. A comment before a
    // single statement also makes two lines.
    if (body.size() == 1) {
        lines_.push_back(body[0]);
        return;
    }
    AddText(indent, "{");
    for (Line& l : body) lines_.push_back(std::move(l));
    AddText(indent, "}");
}

void Decompiler::Statements(const std::vector<Stmt>& list, int32_t indent) {
    for (const Stmt& s : list) Statement(s, indent);
}

void Decompiler::Statement(const Stmt& s, int32_t indent) {
    FlushComments(s.at, indent);
    size_t first = lines_.size();
    bool wasMarked = marked_;
    switch (s.kind) {
        case Stmt::kExpr:
            AddExprLine(indent, "", s.node, ";");
            break;
        case Stmt::kIf:
            AddExprLine(indent, "if (", s.node, ")");
            Body(s.body, indent);
            ElseBody(s, indent);
            break;
        case Stmt::kWhile:
            AddExprLine(indent, "while (", s.node, ")");
            Body(s.body, indent);
            break;
        case Stmt::kDo:
            AddText(indent, "do");
            // An empty body leaves nothing between `do` and `until`, unlike the other loops, where
            // Body writes a lone semicolon.
            if (!s.body.empty()) Body(s.body, indent);
            AddExprLine(indent, "until (", s.node, ");");
            break;
        case Stmt::kRepeat:
            AddExprLine(indent, "repeat (", s.node, ")");
            Body(s.body, indent);
            break;
        case Stmt::kSwitch:
            AddExprLine(indent, "switch (", s.node, ");");
            for (const auto& c : s.cases) {
                AddText(indent, "case " + std::to_string(c.first) + ":");
                Body(c.second, indent);
            }
            ElseBody(s, indent);
            break;
        case Stmt::kBreak:
            AddText(indent, "break;");
            break;
        case Stmt::kReturn:
            if (s.node >= 0)
                AddExprLine(indent, "return(", s.node, ");");
            else
                AddText(indent, "return;");
            break;
        case Stmt::kResume:
            AddText(indent, "resume(" + std::to_string(s.n) + ", " + std::to_string(s.m) + ");");
            break;
        case Stmt::kLock:
            AddText(indent, "lock;");
            break;
    }
    // Fallback for a mark on an instruction without a node, such as a jump or the END of a loop:
    // the statement's first line takes it. Nested statements were printed before this point, so
    // the innermost one that covers the offset comes first.
    if (!wasMarked && !marked_ && markAt_ >= s.at && markAt_ < s.end && first < lines_.size()) MarkLine(first);
}

void Decompiler::Declarations(const uint8_t* decl, const uint8_t* init, int32_t indent) {
    if (!decl) return;
    int32_t count = decl[DECL_COUNT];
    int32_t length = LoadI16(decl, DECL_LENGTH);
    // The offsets stored in the descriptors count from here, the start of the descriptors, and not
    // from the instruction.
    const uint8_t* frame = decl + DECL_DESCRIPTORS;
    // Initial values by variable.
    std::vector<const uint8_t*> initial(size_t(count), nullptr);
    if (init) {
        int32_t ilen = LoadI16(init, DECL_LENGTH);
        // An entry is a variable number followed by that variable's value bytes. It has no size of
        // its own, so the size comes from the descriptor: an array of three shorts takes six
        // bytes.
        const uint8_t* e = init + INITVAL_ENTRIES;
        const uint8_t* end = init + INITVAL_COUNT + ilen;
        int32_t entries = ilen >= 1 ? init[INITVAL_COUNT] : 0;
        for (int32_t k = 0; k < entries; ++k) {
            if (e >= end) Bad();
            // Read as a signed byte, so numbers from 128 up turn negative and are refused by the
            // next check.
            int32_t v = int8_t(*e++);
            if (v < 0 || v >= count) Bad();
            uint8_t type = frame[kDeclDescriptorSize * v + DECLDESC_STORAGE];
            int32_t elements = 1;
            // An array's element count is the 16-bit word at the variable's offset in the frame.
            if (!(type & kKplStoreScalar))
                elements = LoadI16(frame, LoadI16(frame, size_t(kDeclDescriptorSize * v + DECLDESC_OFFSET)));
            int32_t size = KplElementSize(type) * elements;
            if (size < 0 || size > end - e) Bad();
            initial[size_t(v)] = e;
            e += size;
        }
    }
    // Indexed by the low three bits of the type byte, so the order has to follow the numbering of
    // the KPLSTORE_ values.
    static const char* const kTypeWords[] = {"char", "short", "angle", "long", "fixed", "float", "objnum"};
    int32_t key = -1;
    Text t;
    for (int32_t v = 0; v < count; ++v) {
        uint8_t type = frame[kDeclDescriptorSize * v + DECLDESC_STORAGE];
        int32_t storage = type & 7;
        if (storage == KPLSTORE_NONE || kDeclDescriptorSize * count > length) Bad();
        int32_t k = type & 0x0F;
        // Neighbours that agree in the low four type bits share one declaration; a change of them
        // closes the line and starts another.
        if (k != key) {
            if (key >= 0) {
                t.Add(";");
                AddLine(indent, t);
                t = Text();
            }
            key = k;
            std::string word = kTypeWords[storage];
            // Pads the word so that the names line up. The longest, `objnum`, still gets one blank
            // without the prefix (7 - 6) and two with it (8 - 6).
            if (type & kKplStoreUnsigned)
                word = "unsigned " + word + std::string(8 - word.size(), ' ');
            else
                word += std::string(7 - word.size(), ' ');
            t.Add(word);
        } else {
            t.Add(", ");
        }
        int32_t elements = 0;
        int32_t offset = LoadI16(frame, size_t(kDeclDescriptorSize * v + DECLDESC_OFFSET));
        // The data must lie behind all descriptors and inside the frame, or the element count
        // would be read from the wrong place.
        if (offset < kDeclDescriptorSize * count || offset >= length) Bad();
        if (!(type & kKplStoreScalar)) elements = LoadI16(frame, offset);
        std::string name = VarName(v);
        // Named by the program-wide number: variable 2 of a part whose base is 10 becomes v12.
        if (name.empty()) name = "v" + std::to_string(block_.base + v);
        if (type & kKplStorePointerVar) t.Add("*");
        t.Add(name);
        if (!(type & kKplStoreScalar)) t.Add("[" + std::to_string(elements) + "]");
        const uint8_t* iv = initial[size_t(v)];
        if (!iv) continue;
        int32_t size = KplElementSize(type);
        auto value = [&](const uint8_t* p) -> std::string {
            switch (storage) {
                case KPLSTORE_CHAR: return std::to_string((type & kKplStoreUnsigned) ? int32_t(p[0]) : int32_t(int8_t(p[0])));
                case KPLSTORE_SHORT: return std::to_string((type & kKplStoreUnsigned) ? int32_t(LoadU16(p, 0)) : int32_t(LoadI16(p, 0)));
                case KPLSTORE_LONG:
                    return (type & kKplStoreUnsigned) ? std::to_string(LoadU32(p, 0)) : std::to_string(LoadI32(p, 0));
                case KPLSTORE_FIXED: return FixedText(LoadI32(p, 0));
                case KPLSTORE_FLOAT: {
                    int32_t bits = LoadI32(p, 0);
                    float f;
                    std::memcpy(&f, &bits, 4);
                    return FloatText(f);
                }
                // A full turn is 65536 steps, so 16384 * 360 read as a fixed value is 90.0000.
                case KPLSTORE_ANGLE: return FixedText(int32_t(LoadI16(p, 0)) * 360);
                default: Bad();
            }
        };
        t.Add(" = ");
        if (type & kKplStoreScalar) {
            t.Add(value(iv));
            continue;
        }
        // A character array is shown as a string if nothing but zeros follows its first zero. The
        // bytes 65, 0, 0 give "A", while 65, 0, 66 are listed as numbers so that the last one is
        // not lost.
        if (storage == KPLSTORE_CHAR && elements > 0 && iv[0] != 0) {
            int32_t textEnd = 0;
            while (textEnd < elements && iv[textEnd]) ++textEnd;
            bool rest = true;
            for (int32_t k2 = textEnd; k2 < elements; ++k2)
                if (iv[k2]) rest = false;
            if (rest) {
                StringText(t, iv, textEnd);
                continue;
            }
        }
        // Trailing zero elements are left out, though a non-empty array keeps its first: 1, 0, 2,
        // 0, 0 is written {1, 0, 2}.
        int32_t last = elements;
        while (last > 1 && std::all_of(iv + (last - 1) * size, iv + last * size, [](uint8_t b) { return b == 0; })) --last;
        t.Add("{");
        for (int32_t k2 = 0; k2 < last; ++k2) {
            if (k2) t.Add(", ");
            t.Add(value(iv + k2 * size));
        }
        t.Add("}");
    }
    if (key >= 0) {
        t.Add(";");
        AddLine(indent, t);
    }
}

// One program part: instructions [first, last).
void Decompiler::Part(int32_t first, int32_t last, int32_t* varBase) {
    int32_t i = first;
    const uint8_t* decl = nullptr;
    const uint8_t* init = nullptr;
    int32_t declAt = i < last ? ins_[size_t(i)].at : 0;
    // The declaration and the initial values are both optional, but are recognized in this order
    // and at the front of the part only.
    if (i < last && ins_[size_t(i)].op == KPLOP_DEFVAR) decl = code_ + ins_[size_t(i++)].at;
    if (i < last && ins_[size_t(i)].op == KPLOP_INIT) init = code_ + ins_[size_t(i++)].at;
    block_ = Block();
    block_.base = *varBase;
    if (decl) {
        int32_t count = decl[DECL_COUNT];
        if (LoadI16(decl, DECL_LENGTH) < kDeclDescriptorSize * count) Bad();
        for (int32_t v = 0; v < count; ++v)
            block_.types.push_back(decl[DECL_DESCRIPTORS + kDeclDescriptorSize * v + DECLDESC_STORAGE]);
        block_.names.assign(size_t(count), std::string());
        for (int32_t v = 0; v < count; ++v) {
            // Names are stored by a number that runs on through the parts: after a main program
            // with three variables, the first variable of the next part is number 3.
            int32_t number = *varBase + v;
            std::string name = number < int32_t(programNames_.size()) ? programNames_[size_t(number)] : std::string();
            if (!ValidName(name)) continue;
            // A name already taken by an earlier variable of this part would be ambiguous, so the
            // later variable goes without and is shown by number.
            bool clash = false;
            for (int32_t w = 0; w < v; ++w)
                if (block_.names[size_t(w)] == name) clash = true;
            if (!clash) block_.names[size_t(v)] = name;
        }
        *varBase += count;
    }
    std::vector<Stmt> stmts;
    // Parsing needs the types and names set above, and it comes before any line of this part is
    // written.
    Parse(i, last, &stmts, nullptr);
    FlushComments(declAt, 0);
    size_t firstLine = lines_.size();
    Declarations(decl, init, 0);
    // A mark on the declaration or initial values has no statement to go to, so the first
    // declaration line takes it.
    if (!marked_ && markAt_ >= 0 && decl && markAt_ >= declAt && markAt_ < (i < last ? ins_[size_t(i)].at : declAt + 1) &&
        firstLine < lines_.size())
        MarkLine(firstLine);
    Statements(stmts, 0);
}

bool Decompiler::Run(std::string* out, int32_t* markAt) {
    EnsureKplKeywords();
    // The parameter changes meaning: it comes in as a code offset and goes out as a position in
    // the text, or as -1 when there is no mark.
    markAt_ = *markAt;
    *markAt = -1;
    try {
        Decode();
        // An instruction adds at most one node, so with this room the vector does not move while
        // references into it are held.
        nodes_.reserve(ins_.size() + 16);
        ReadNames();
        ReadComments();
        ReadRootProcedures();
        // Index of the final END, which belongs to no part and bounds the last one.
        int32_t endIndex = int32_t(ins_.size()) - 1;
        // Parts: the main program, then each procedure.
        std::vector<int32_t> headers;
        for (int32_t k = 0; k < endIndex; ++k)
            if (ins_[size_t(k)].op == KPLOP_PROC) headers.push_back(k);
        int32_t varBase = 0;
        // Parts have to be handled in code order, because varBase and the comment position advance
        // from one to the next.
        Part(0, headers.empty() ? endIndex : headers[0], &varBase);
        for (size_t h = 0; h < headers.size(); ++h) {
            const Ins& hd = ins_[size_t(headers[h])];
            FlushComments(hd.at, 0);
            std::string name = KplFieldName(code_ + hd.at + KPLPROC_NAME);
            uint8_t arity = code_[hd.at + KPLPROC_ARITY];
            Text t;
            if (!lines_.empty()) AddLine(0, Text());
            if (markAt_ == hd.at && !marked_) {
                t.Add(std::string(1, char(kKplMarkByte)));
                marked_ = true;
            }
            // The two halves of the arity byte are written low half first: 0x21 gives `1, 2`.
            t.Add(std::string("proc(") + name + ", " + std::to_string(arity & 0x0F) + ", " + std::to_string(arity >> 4) + ");");
            AddLine(0, t);
            Part(headers[h] + 1, h + 1 < headers.size() ? headers[h + 1] : endIndex, &varBase);
        }
        FlushComments(INT32_MAX, 0);
        // A program of empty statements (its final end alone) is written as
        // one, after its comments: comments alone compile to no program.
        if (length_ > 0 && std::all_of(lines_.begin(), lines_.end(), [](const Line& l) { return l.comment; }))
            AddText(0, ";");
    } catch (const Fail&) {
        return false;
    }
    *out = Layout();
    if (marked_) {
        // Layout adds indentation and line breaks, so the mark's position can be found only in the
        // finished text.
        size_t k = out->find(char(kKplMarkByte));
        *markAt = k == std::string::npos ? -1 : int32_t(k);
    }
    return true;
}

// Indentation, and lines longer than the width broken at a blank (inside a
// string literal the literal is closed and reopened).
std::string Decompiler::Layout() const {
    std::string out;
    const size_t width = size_t(kKplLineWidth);
    for (const Line& l : lines_) {
        if (l.text.empty()) {
            out += "\r\n";
            continue;
        }
        size_t lead = size_t(2 * l.indent);
        // Continuation lines are indented four columns beyond the first line of the statement.
        const std::string cont(lead + 4, ' ');
        // What is left of the line: `pre` (its indentation, and a quote that
        // reopens a split literal) before the text from `at` on. Kept so, a
        // line of any length is broken in time proportional to its length.
        std::string pre(lead, ' '), preMask(lead, char(0));
        size_t at = 0;
        auto size = [&] { return pre.size() + l.text.size() - at; };
        // These helpers treat `pre` and the unwritten rest of the text as one line, so the search
        // below can use plain column numbers.
        auto ch = [&](size_t k) { return k < pre.size() ? pre[k] : l.text[at + k - pre.size()]; };
        auto mask = [&](size_t k) { return k < pre.size() ? preMask[k] : l.mask[at + k - pre.size()]; };
        auto closing = [&](size_t k) { return ch(k) == '"' && mask(k) == 1; };
        while (!l.comment && size() > width) {
            size_t cut = 0;  // split between cut - 1 and cut
            bool inString = false, dropBlank = false;
            // Looks backwards from the width for the last usable blank. A blank in code is dropped
            // at the break. One inside a literal stays before it, and k + 2 <= width leaves room
            // for the closing quote; a break just before the literal's end is avoided, as it would
            // reopen an empty one.
            for (size_t k = std::min(width, size() - 1); k > lead; --k) {
                if (ch(k) != ' ') continue;
                if (mask(k) == 0) {
                    cut = k;
                    dropBlank = true;
                    break;
                }
                if (mask(k) == 1 && k + 2 <= width && k + 1 < size() && !closing(k + 1)) {
                    cut = k + 1;
                    inString = true;
                    break;
                }
            }
            if (cut == 0) {
                // No blank to break at: split a string literal that runs past the width.
                for (size_t k = width - 1; k > lead + 1; --k) {
                    // Both sides of the cut must lie within the literal, and the character after
                    // it must not be the tail of an escape, so that an escape such as \n stays
                    // whole.
                    bool inside = (mask(k - 1) == 1 || mask(k - 1) == 3) && !closing(k - 1) && !(ch(k - 1) == '"' && mask(k - 1) == 1);
                    if (inside && mask(k) == 1 && !closing(k)) {
                        cut = k;
                        inString = true;
                        break;
                    }
                }
            }
            // No place to break was found, so the rest is written as it is, longer than the width.
            if (cut == 0) break;
            assert(cut >= pre.size());  // the break falls after the indentation
            size_t restAt = at + (cut - pre.size()) + (dropBlank ? 1 : 0);
            // Ends the loop when the rest with its new indentation and quote would be no shorter
            // than the present line; otherwise a deeply indented line could be broken without end.
            if (cont.size() + (inString ? 1 : 0) + (l.text.size() - restAt) >= size()) break;  // no progress
            for (size_t k = 0; k < cut; ++k) out += ch(k);
            if (inString) out += '"';
            out += "\r\n";
            pre = cont;
            preMask.assign(cont.size(), char(0));
            if (inString) {
                pre += '"';
                preMask += char(1);
            }
            at = restAt;
            lead = cont.size();
        }
        out += pre;
        out.append(l.text, at, std::string::npos);
        out += "\r\n";
    }
    return out;
}

}  // namespace

// Returns 0 with zero-terminated text in `output`, or -1 with the failure message there instead.
// Null or empty code succeeds with an empty text. Text that does not fit counts as a failure and
// is not cut short. If `output` is null or has no room, nothing is written.
int32_t DecompileKpl(const uint8_t* code, int32_t codeLength, char* output, int32_t outputCapacity,
                     const uint8_t* comments, const uint8_t* names) {
    gKplDecompiledMark = nullptr;
    if (output == nullptr || outputCapacity < 1) return -1;
    std::string text;
    int32_t mark = -1;
    // The current instruction matters just when it lies in the code being shown; for other
    // programs there is no mark.
    if (code && gKplInstructionStart >= code && gKplInstructionStart < code + codeLength)
        mark = int32_t(gKplInstructionStart - code);
    bool ok = false;
    try {
        if (code == nullptr || codeLength <= 0) {
            ok = true;
        } else {
            Decompiler d(code, codeLength, comments, names);
            ok = d.Run(&text, &mark);
        }
    } catch (...) {
        // Run turns its own failures into false, so this catches the rest, such as a failed
        // allocation. No exception passes on to the caller.
        ok = false;
    }
    // Strictly smaller, to leave a byte for the terminating zero: a capacity of 10 holds nine
    // characters.
    if (ok && int32_t(text.size()) < outputCapacity) {
        std::memcpy(output, text.data(), text.size());
        output[text.size()] = 0;
        if (mark >= 0) gKplDecompiledMark = output + mark;
        return 0;
    }
    const char* failed = Msg(kKplDecompileFailedMessage);
    // Unlike the program text the message may be cut to fit; with a capacity of 1 just the
    // terminating zero is written.
    size_t n = std::min(std::strlen(failed), size_t(outputCapacity - 1));
    std::memcpy(output, failed, n);
    output[n] = 0;
    return -1;
}
