/*
 * Expands a compact table of language definitions into fixed-size byte records, one for each
 * keyword, alias, literal form and type word, and answers lookups on them. InitKplKeywords drives
 * the build: AddDef splits a definition into names, Append packs each name with its signature into
 * the next free record, and a sort puts the records in opcode order. The two lookups call
 * EnsureKplKeywords first, so the build happens by itself on first use. They share gKplKeywords
 * and its count, and the search by opcode depends on the sorted order. EncodeKplOpcode stands
 * apart: it turns an opcode number into its code bytes by arithmetic alone.
 */
#include "engine/kpl/kpl_keywords.h"

#include <algorithm>
#include <cstring>

#include "engine/core/device_library.h"

// Records lie back to back, KPLKEY_SIZE bytes apart, with no gaps; the sort in InitKplKeywords
// overlays an array of structs on these bytes and relies on that.
uint8_t gKplKeywords[kKplKeywordCapacity * KPLKEY_SIZE];
// Records in use, and also the index where Append writes next.
int32_t gKplKeywordCount;
// Count taken right after the sort, so it covers the definitions and integer literals but not the
// placeholders and type words appended later.
int32_t gKplBuiltinKeywordCount;

namespace {

// One line of the table below. `names` holds the keywords of consecutive
// opcodes separated by blanks, starting at `op`; aliases of one opcode are
// joined by ',' and keep their order (the last alias names the opcode in
// decompiled text). `sig` is the argument types, '>' and the result type:
//   i integer, o object number, n number, s pointer (strings, buffers),
//   r reference (a variable's address), a any type;
//   results also R reference (read at once by the compiler), G reference of
//   any storage type, S string pointer used as it is; no result: nothing
//   after '>'.
// kind 0xFFFF: taken from the result (R, G: 0x2100; S: 0x0100; else 0).
struct Def {
    // Opcode of the first name group; each further group takes the next number, so "inp inpw" at
    // 92 yields 92 and 93.
    uint16_t op;
    const char* names;
    const char* sig;
    // Copied unchanged into every record of the line. Consecutive opcodes that need different
    // classes therefore need separate lines, as "0", "1" and "2" at 40 to 42 have.
    uint8_t cls = 0;
    // An explicit 0 differs from the default: "index" and "write" return R but carry kind 0, which
    // keeps Append from deriving the variable kind from that R.
    uint16_t kind = 0xFFFF;
};

// Kind of an operator: bit 7 marks it and the low seven bits hold the precedence, so Op(11) is
// 0x8B. A precedence of 128 or more would carry out of the low byte and lose the mark.
// Multiplication has 9, addition 11 and assignment 23.
constexpr uint16_t Op(int precedence) { return uint16_t(0x80 + precedence); }

// Lines may stand in any opcode order because the records are sorted later, but the opcode ranges
// that name groups span must not overlap: two lines giving the same opcode would make a lookup
// return the later one. A name does not identify one opcode. "=" is 66 with the reference first
// and a value as result, and 112 with the value first and no result; "-" is 49 with two operands
// and 68 with one.
const Def kDefs[] = {
    // ---- core language ----
    {0, "end", ">", 0, 0x0800},
    {1, "if", "a>", KPLCLASS_IF},
    {2, "else", ">", KPLCLASS_ELSE},
    {3, "then,endif", ">", KPLCLASS_ENDIF},
    {4, "do", ">", KPLCLASS_DO},
    {5, "until", "a>", KPLCLASS_UNTIL},
    {6, "while", "a>", KPLCLASS_WHILE},
    {7, "endwhile,wend", ">", KPLCLASS_ENDWHILE},
    {8, "repeat", "i>", KPLCLASS_REPEAT},
    {9, "next", ">", KPLCLASS_NEXT},
    {10, "proc", ">", KPLCLASS_PROC},
    {11, "", ">", KPLCLASS_CALL8},
    {12, "switch", "i>", KPLCLASS_SWITCH},
    {13, "case", ">", KPLCLASS_CASE},
    {14, "resume", ">", KPLCLASS_RESUME},
    {15, "defvar", ">", KPLCLASS_DEFVAR},
    {16, "init", ">", KPLCLASS_INIT},
    {17, "table", "i>i", KPLCLASS_TABLE},
    {18, "exit,break", ">", KPLCLASS_EXIT},
    {19, "\"", ">s", KPLCLASS_STRING, 0},
    {20, "table", "i>i", KPLCLASS_TABLE},
    {21, "alloc", ">s", KPLCLASS_ALLOC, 0},
    {22, "", ">", KPLCLASS_CALL16},
    {23, "break", ">", KPLCLASS_EXIT},
    {24, "lock", ">", KPLCLASS_LOCK},
    {33, "drop", "a>", KPLCLASS_DROP},
    {40, "0", ">i", KPLCLASS_ZERO},
    {41, "1", ">i", KPLCLASS_ZERO + 1},
    {42, "2", ">i", KPLCLASS_ZERO + 2},
    {43, "-1", ">i"},
    {44, "-2", ">i"},
    {45, "true false", ">i"},
    {47, "me", ">o"},
    {48, "+", "aa>a", 0, Op(11)},
    {49, "-", "aa>a", 0, Op(10)},
    {50, "*", "aa>a", 0, Op(9)},
    {51, "/", "aa>a", 0, Op(8)},
    {52, "%", "ii>i", 0, Op(8)},
    {54, "<<", "ii>i", 0, Op(12)},
    {55, ">>", "ii>i", 0, Op(12)},
    {57, "ranseed", "i>"},
    {58, "random", "i>i"},
    {59, "sin cos", "n>i"},
    {61, "asn acs", "i>n"},
    {63, "atn", "ii>n"},
    {64, "bree", "n>i"},
    {65, "deg", "i>n"},
    {66, "=", "ra>a", 0, Op(23)},
    {67, "sqrt", "n>n"},
    {68, "-", "a>a", 0, Op(5)},
    {69, "abs", "a>a"},
    {70, "sgn", "a>i"},
    {71, "limit", "aaa>a"},
    {72, "extend extbyte", "i>i"},
    {74, "null", ">S"},
    {75, "+=", "ra>a", 0, Op(23)},
    {76, "-=", "ra>a", 0, Op(23)},
    {77, "&=", "ri>i", 0, Op(23)},
    {78, "|=", "ri>i", 0, Op(23)},
    {79, "^=", "ri>i", 0, Op(23)},
    {80, "==", "aa>i", 0, Op(15)},
    {81, "<>,!=", "aa>i", 0, Op(15)},
    {82, "<", "aa>i", 0, Op(14)},
    {83, ">", "aa>i", 0, Op(14)},
    {84, "<=", "aa>i", 0, Op(14)},
    {85, ">=", "aa>i", 0, Op(14)},
    {86, "!", "a>i", 0, Op(5)},
    {87, "0!= 0< 0> 0<= 0>=", "a>i"},
    {92, "inp inpw", ">i"},
    {94, "outp outpw", "ii>"},
    {96, "&", "ii>i", 0, Op(17)},
    {97, "|", "ii>i", 0, Op(17)},
    {98, "^", "ii>i", 0, Op(17)},
    {99, "~", "i>i", 0, Op(5)},
    {100, "setb,bset resb,bclr chgb,bchg tstb,btst", "ii>i"},
    {104, "&&", "aa>i", 0, Op(19)},
    {105, "||", "aa>i", 0, Op(21)},
    {106, "~~", "a>i", 0, Op(19)},
    {107, "^^", "aa>i", 0, Op(21)},
    {111, "index", "si>R", KPLCLASS_INDEX, 0},
    {112, "=", "ar>", 0, KPLKIND_STATEMENT_ASSIGN},
    {113, "*", "s>a", 0, Op(3)},
    {114, "+=", "ar>", 0, KPLKIND_STATEMENT_ASSIGN},
    {115, "-=", "ar>", 0, KPLKIND_STATEMENT_ASSIGN},
    {116, "++", "r>a", 0, Op(3)},
    {117, "--", "r>a", 0, Op(3)},
    {118, "neg", "r>"},
    {120, "&=", "ir>", 0, KPLKIND_STATEMENT_ASSIGN},
    {121, "|=", "ir>", 0, KPLKIND_STATEMENT_ASSIGN},
    {122, "^=", "ir>", 0, KPLKIND_STATEMENT_ASSIGN},
    {123, "write", "s>R", 0, 0},
    {124, "object", "i>o"},
    {125, "int", "a>i"},
    {126, "fix", "a>n"},
    {127, "settype", "ai>a"},
    // ---- program control, flags, variables ----
    {128, "waitf stopf", ">"},
    {130, "resetf", "o>"},
    {131, "return", ">"},
    {132, "waitfs", "i>"},
    {133, "return", "a>"},
    {136, "set reset change", "i>"},
    {139, "force", "ii>"},
    {140, "marker counter", "i>R"},
    {142, "var", "i>R"},
    {143, "inloop outloop", ">i"},
    {145, "loopc", "i>i"},
    {146, "share", "i>R"},
    {150, "gvar", "io>G"},
    {232, "execute call", "o>"},
    {234, "obey", "i>"},
    {235, "prop", ">R"},
    {323, "nobey", "i>"},
    // ---- display, text output, palette, instruments, views ----
    {147, "frmrate", ">n"},
    {148, "disopts", ">R"},
    {149, "setvtype", "i>"},
    {151, "printstr", "s>"},
    {152, "bufclr detail skycol gndcol", ">R"},
    {156, "message", "i>S", KPLCLASS_MESSAGE},
    {157, "vrtime", ">R"},
    {158, "palette?", ">i"},
    {159, "print", "a>"},
    {160, "instr ins2", "i>R"},
    {162, "setpal", "iiiii>"},
    {163, "setpals", "iiiiii>"},
    {164, "rotpals", "iii>"},
    {165, "respals", "ii>"},
    {166, "getpal", "iirrr>"},
    {167, "update", "i>"},
    {170, "insx insy insw insh", "i>R"},
    {174, "fadepal", "iii>"},
    {175, "palette", "i>"},
    {176, "getvp", ">i"},
    {177, "setvp", "i>"},
    {178, "vattach", ">R"},
    {179, "vinside", "o>i"},
    {180, "xview yview zview xviewr yviewr zviewr xvoff yvoff zvoff xvroff yvroff zvroff vplock", ">R"},
    {194, "vcontrol", ">R"},
    {195, "vtype", ">S"},
    {570, "updcons", ">"},
    {703, "timewarp", ">R"},
    {727, "exflags", ">R"},
    {728, "getzmode", ">i"},
    {729, "setzmode", "i>"},
    {735, "getfmode", ">i"},
    {736, "setfmode", "i>"},
    // ---- sound ----
    {168, "sound", "iiii>", 0, KPLKIND_HIDDEN},
    {169, "midi", "s>"},
    {334, "setpan", "in>"},
    {368, "sound", "iiii>i"},
    {369, "modvol modpan modpitch", "ii>i"},
    {372, "sound?", "i>i"},
    {754, "setloop", "ii>i"},
    // ---- time, events, object state ----
    {196, "time date", "rrr>"},
    {198, "hitobj hitcube", "o>R"},
    {200, "trig? activate attr?", "oi>i"},
    {203, "hit?", "o>i"},
    {204, "wait", "i>"},
    {205, "settrig", "io>"},
    {206, "clrtrig", "oi>"},
    {207, "actobj", ">o"},
    {208, "auto manual", "o>"},
    {210, "auto?", "o>i"},
    {211, "couple decouple", "o>"},
    {213, "coupled?", "o>i"},
    {214, "kill unkill", "o>"},
    {216, "dead?", "o>i"},
    {217, "vis invis", "o>"},
    {219, "vis?", "o>i"},
    {220, "togvis", "o>"},
    {221, "stop restart", "o>"},
    {223, "stopped?", "o>i"},
    {224, "stopc restartc", "o>"},
    {226, "cstop?", "o>i"},
    {227, "stopa restarta", "o>"},
    {229, "astop?", "o>i"},
    {230, "setlayer", "ii>"},
    {231, "layer", "o>R"},
    {324, "actchild", "oi>i"},
    {699, "tang intang", "o>"},
    {701, "tang?", "o>i"},
    // ---- geometry and hierarchy ----
    {256, "angle", "oo>n"},
    {258, "dist2", "oo>n"},
    {259, "mdist", "oo>i"},
    {260, "vdist", "o>i"},
    {264, "child sibling parent", "o>o"},
    {267, "apos", "iiiorrr>"},
    {268, "arot", "orrr>"},
    {269, "aposrot", "iiiorrrrrr>"},
    {270, "angle3d", "oor>n"},
    {271, "offset", "oirrr>"},
    {272, "xpos ypos zpos xsize ysize zsize oflags dflags", "o>R"},
    {281, "type", "o>R"},
    {282, "relink", "o>"},
    {283, "movable", "oi>"},
    {294, "adopt", "oo>i"},
    {299, "numobjs", ">i"},
    {301, "gparent gchild gsibling", "oi>o"},
    {315, "closest", "oi>o"},
    {316, "prevsib", "o>o"},
    {317, "numchild numsibs", "o>i"},
    {319, "firstsib", "o>o"},
    // ---- colours and attributes ----
    {288, "ncols", "o>i"},
    {289, "color,colour", "io>R"},
    {290, "setcol", "iio>"},
    {291, "setcols rotcols", "iiio>"},
    {293, "rescols", "iio>"},
    {296, "nicols", "o>i"},
    {297, "icolour", "io>R"},
    {300, "anicol", "oii>R"},
    {304, "xrot yrot zrot ixrot iyrot izrot xcent ycent zcent coupled", "o>R"},
    {320, "visdis invdis replace", "o>R"},
    {328, "xangv yangv zangv ixangv iyangv izangv", "o>R"},
    {336, "animode ianimode cframe fcel lcel phase anivel ianivel", "oi>R"},
    {346, "ccel vframe ivframe phasef", "oi>R"},
    {362, "gvel", "o>R"},
    {364, "objon", "o>R"},
    {365, "objabove", "o>o"},
    {373, "jumpby jumpto moveby moveto", "iiio>"},
    {379, "first timera timerb timerc timerd", ">i"},
    // ---- files ----
    {384, "fopen", "ss>i"},
    {385, "fclose", "i>i"},
    {386, "fread fwrite", "siii>i"},
    {388, "fseek", "iii>i"},
    {389, "ftell", "i>i"},
    {390, "fputc", "ii>i"},
    {391, "fgetc", "i>i"},
    {392, "fputs", "si>i"},
    {393, "fsel", "sss>S"},
    {394, "remove", "s>i"},
    {395, "rename", "ss>i"},
    // ---- fire, alert, dialogue ----
    {400, "fire", "ooi>"},
    {401, "shootv shooto", "oi>R"},
    {408, "text", "o>S"},
    {409, "alert", "si>i"},
    {410, "dialog,dialogue", "ss>i"},
    // ---- bends, bubbles, cuboids, textures, parameters ----
    {403, "timg", "oi>i"},
    {416, "sxsize sysize szsize sxoff syoff szoff", "o>R"},
    {422, "numtxrs", "o>i"},
    {423, "tdetail", ">R"},
    {424, "xbend ybend zbend ixbend iybend izbend fbend lbend cbend", "io>R"},
    {433, "tpsize itpsize timgref itimgref txscale itxscale tyscale", "oi>R"},
    {440, "spmess spsprite,spimgref sptext", "o>R"},
    {443, "ityscale txoff itxoff tyoff ityoff", "oi>R"},
    {449, "p1 p2 p3 p4 p5 p6 p7", ">R"},
    {456, "cxsize cysize czsize cxoff cyoff czoff icxsize icysize iczsize icxoff icyoff iczoff", "oi>R"},
    {468, "ixsize iysize izsize", "o>R"},
    {472, "ixpos iypos izpos", "o>R"},
    // ---- mouse, dynamics, messages, keys ----
    {396, "setdrive", "iiio>"},
    {476, "mousex mousey mouseb", ">i"},
    {480, "mtype imtype", "o>R"},
    {484, "grav igrav climb iclimb xdrive ixdrive ydrive iydrive zdrive izdrive", "o>R"},
    {494, "xextern ixextern yextern iyextern zextern izextern", "o>R"},
    {500, "xmforce ixmforce ymforce iymforce zmforce izmforce", "o>R"},
    {506, "xgfric ixgfric ygfric iygfric zgfric izgfric", "o>R"},
    {524, "xmxvel ixmxvel ymxvel iymxvel zmxvel izmxvel", "o>R"},
    {541, "fuel ifuel xrest yrest zrest ixrest iyrest izrest xvel yvel zvel ixvel iyvel izvel", "o>R"},
    {560, "sendmsg", "io>i"},
    {561, "waitmsg", "r>i"},
    {562, "msgrdy?", ">i"},
    {563, "flush", ">"},
    {568, "funckey", "i>R"},
    {569, "setktab", "i>"},
    // ---- lights and fog ----
    {574, "bmedge ibmedge", "o>R"},
    {576, "bright ibright", "o>R"},
    {578, "ambient iambient", ">R"},
    {580, "beam ibeam dispers idispers", "o>R"},
    {584, "lxoff lyoff lzoff ilxoff ilyoff ilzoff lxrot lyrot lzrot ilxrot ilyrot ilzrot", "o>R"},
    {596, "getlscol", "oirrr>"},
    {597, "setlscol", "oiiii>"},
    {598, "lson lsoff", "o>"},
    {600, "relight", ">"},
    {601, "lsflags", "o>R"},
    {602, "reslscol", "o>"},
    {603, "lson? ilson?", "o>i"},
    {723, "getamb getiamb", "irrr>"},
    {725, "setamb", "iiii>"},
    {726, "resamb", ">"},
    {731, "getfog getifog", "irrr>"},
    {733, "setfog", "iiii>"},
    {734, "resfog", ">"},
    {737, "fogstart fogend fogden ifogstrt ifogend ifogden", ">R"},
    // ---- views, screen, strings ----
    {640, "getcons,getwin", ">i"},
    {641, "setcons,setwin", "i>"},
    {642, "nextcons,nextwin", ">R"},
    {643, "setcsize,setwsize", "iiii>"},
    {644, "xconsize,xwinsize yconsize,ywinsize xconcent,xwincent yconcent,ywincent", ">R"},
    {648, "ixcnsize,ixwnsize iycnsize,iywnsize ixcncent,ixwncent iycncent,iywncent", ">R"},
    {652, "xscale yscale zscale,zoom", ">R"},
    {655, "ascale consoff,winoff conson,winon", ">"},
    {658, "conson?,winon?", ">i"},
    {659, "setact", "i>"},
    {660, "clrwin clrscrn", "i>"},
    {662, "drawrect", "iiiiii>"},
    {664, "resdec resinc", ">"},
    {666, "screenh screenw", ">i"},
    {668, "atof", "s>n"},
    {669, "atol", "s>i"},
    {670, "ftoa", "sn>S"},
    {671, "ltoa", "si>S"},
    {672, "strcat", "ss>S"},
    {673, "strchr", "si>S"},
    {674, "strcmp", "ss>i"},
    {675, "strcpy", "ss>S"},
    {676, "strcspn", "ss>i"},
    {677, "strlen", "s>i"},
    {678, "strncat", "ssi>S"},
    {679, "strncmp", "ssi>i"},
    {680, "strncpy", "ssi>S"},
    {681, "strpbrk", "ss>S"},
    {682, "strrchr", "si>S"},
    {683, "strspn", "ss>i"},
    {684, "strstr", "ss>S"},
    // ---- loading, floating point, names, pointer ----
    {193, "inside?", "oo>i"},
    {284, "user numusers", ">i"},
    {286, "setppos", "oiiiii>"},
    {287, "cuser", ">i"},
    {295, "facattr", "ii>R"},
    {314, "inside", "o>o"},
    {352, "pow", "nn>n"},
    {353, "log log10 exp fabs fsin fcos ftan fasin facos", "n>n"},
    {366, "fatan", "n>n"},
    {367, "fatan2", "nn>n"},
    {404, "objname", "o>S"},
    {405, "shpname", "i>S"},
    {406, "sndname imgname", "oi>S"},
    {512, "loadimg", "si>i"},
    {513, "loadmsg loadpal", "s>i"},
    {515, "loadpic", "sii>i"},
    {516, "loadrsc loadsnd loadfnt", "s>i"},
    {519, "display", "si>i"},
    {688, "loadkmx", "s>"},
    {694, "getmsimg", ">R"},
    {695, "setmsimg", "i>"},
    {696, "setmspos", "ii>"},
    {697, "mouseoff mouseon", ">"},
    {702, "product", ">S"},
    // ---- shape editor ----
    {608, "_gettype", "i>i"},
    {609, "_1stsel", ">i"},
    {610, "_nextsel", "i>i"},
    {611, "_select _deselec _obeyshp", "i>"},
    {614, "_relx _rely _relz _geomp1 _geomp2 _geommul _geomshf", "ii>R"},
    {621, "_newrel _newgeom", ">"},
    {623, "_newfac", ">i"},
    {624, "_mkdyn", "ii>"},
    {625, "_mkstat _gtor _clrsel _redraw", ">"},
    {629, "_shpcol", "i>R"},
    {630, "_clrshp", ">"},
    {631, "_meshfac", "i>i"},
    {632, "_facattr", "i>R"},
    {633, "_setcel", "i>"},
    {634, "_cel _numcels _1stfac", ">i"},
    {637, "_nextfac _numpts", "i>i"},
    {639, "_facpnt", "ii>i"},
    // ---- world editor ----
    {689, "dup", "o>o"},
    {690, "create", "is>o"},
    {691, "delete", "o>i"},
    {692, "export", "os>"},
    {693, "import", "si>o"},
    // ---- shell ----
    {704, "ddeopen", "ss>i"},
    {705, "ddeclose", "i>i"},
    {706, "ddeget ddesend ddelink", "issi>i"},
    {709, "ddeunlnk ddenew? ddeexec", "is>i"},
    {720, "shexec", "isssi>i"},
    // ---- version, properties, orientation ----
    {712, "vermajor verminor verbuild iskmx isnet isdos iswin isunix", ">i"},
    {721, "isbigend iszbuf", ">i"},
    {730, "issmooth", ">i"},
    {743, "isfog", ">i"},
    {744, "prpchng?", "o>i"},
    {745, "prpchng", "o>"},
    {746, "property", "os>R"},
    {747, "numgrcfg getgrcfg", ">i"},
    {749, "setgrcfg", "i>"},
    {750, "grinfo", "irrss>"},
    {751, "gethoriz sethoriz", "si>"},
    {753, "autosnd", "i>i"},
    {755, "istarn isfablew", ">i"},
    {757, "orient", "orrr>"},
    {758, "cmbnrot", "nnnnnnrrr>"},
    {759, "invrot", "nnnrrr>"},
    {760, "rpos", "oiiirrr>"},
    {761, "rrot", "onnnrrr>"},
    {762, "bearing", "iiiiiirr>"},
    {763, "actfac", ">i"},
    // ---- literal forms (found by the lexer, named for the decompiler) ----
    {236, "", ">n", KPLCLASS_FLOAT_LITERAL, 0},
    {237, "", ">i", KPLCLASS_RESERVED_LITERAL, 0},
    {238, "", ">n", KPLCLASS_FIXED_LITERAL, 0},
    {239, "#,'", ">o", KPLCLASS_OBJECT_LITERAL, 0},
};

// Maps one signature letter to the type code kept in a record. 'r' and 'R' give the same code, so
// the difference between a plain reference and one read at once survives only in the record's
// kind. 'a' has no case of its own and takes the default, as would a mistyped letter.
uint8_t ArgType(char c) {
    switch (c) {
        case 'i': return KPLARG_INT;
        case 'o': return KPLARG_OBJNUM;
        case 'n': return KPLARG_NUMBER;
        case 's': return KPLARG_POINTER;
        case 'r': return KPLARG_REFERENCE;
        case 'R': return KPLARG_REFERENCE;
        case 'G': return KPLARG_ANYREF;
        case 'S': return KPLARG_STRING;
        default: return KPLARG_ANY;
    }
}

// Set as the last step of InitKplKeywords. The build itself must not call the lookups, since they
// would find this still 0 and start the build again.
int32_t sBuilt = 0;

// Writes one record at the end of the table and returns it, or returns null and leaves the count
// alone when the table is full. The length is passed separately because a name is usually a slice
// of a longer string, ended by a blank or comma instead of a zero.
uint8_t* Append(const char* name, size_t nameLength, int32_t opcode, const char* sig, uint8_t cls, uint16_t kind) {
    if (gKplKeywordCount >= kKplKeywordCapacity) return nullptr;
    uint8_t* r = KplKeywordRecord(gKplKeywordCount++);
    // Clears the whole record first, so a short name is followed by zeros, which IsKplReservedName
    // uses to find its end, and argument slots not filled below read as 0.
    std::memset(r, 0, KPLKEY_SIZE);
    std::memcpy(r, name, std::min<size_t>(nameLength, 9));
    StoreU16(r, KPLKEY_OPCODE, uint16_t(opcode));
    // Every signature must contain '>': the pointer found here is used without a test, both for
    // the argument count and for the result letter after it.
    const char* gt = std::strchr(sig, '>');
    int32_t args = int32_t(gt - sig);
    // With nothing after '>', this reads the string's terminating zero, which stands for "no
    // result" in the lines below.
    char result = gt[1];
    // The high four bits hold the argument count and bit 0 says whether there is a result: "aa>a"
    // gives 0x21, "ar>" gives 0x20. The count has to stay below 16 to fit.
    r[KPLKEY_ARITY] = uint8_t((args << 4) | (result ? 1 : 0));
    r[KPLKEY_CLASS] = cls;
    // Replaces the 0xFFFF default, so that value itself never reaches a record. Only the capital
    // result letters R, G and S lead to a nonzero kind.
    if (kind == 0xFFFF) kind = (result == 'R' || result == 'G') ? KPLKIND_VARIABLE : result == 'S' ? KPLKIND_POINTER_RESULT : 0;
    StoreU16(r, KPLKEY_KIND, kind);
    // A record without a result also gets KPLARG_ANY here; bit 0 of the arity byte is what tells
    // it from a real 'a' result.
    r[KPLKEY_RESULT] = result ? ArgType(result) : uint8_t(KPLARG_ANY);
    // Ten argument types fit. "aposrot" with "iiiorrrrrr" uses all ten, so a longer signature
    // would need a larger record.
    for (int32_t i = 0; i < args && i < 10; ++i) r[KPLKEY_ARGUMENTS + i] = ArgType(sig[i]);
    return r;
}

// Appends the records of one definition line. "setb,bset resb,bclr chgb,bchg tstb,btst" at 100
// makes eight records: setb and bset get 100, resb and bclr 101, chgb and bchg 102, tstb and btst
// 103.
void AddDef(const Def& d) {
    int32_t op = d.op;
    const char* p = d.names;
    // The loop below would add nothing for an empty string, so the single record is made here. Its
    // default kind becomes 0 instead of being derived from the result.
    if (*p == 0) {  // a nameless record
        Append("", 0, op, d.sig, d.cls, d.kind == 0xFFFF ? 0 : d.kind);
        return;
    }
    // Each pass handles one blank-separated group, that is, one opcode.
    while (*p) {
        const char* end = p;
        while (*end && *end != ' ') ++end;
        // Aliases of one opcode, in order.
        const char* a = p;
        // All aliases of the group share op, and they are appended from left to right;
        // FindKplKeywordByOpcode later picks the rightmost.
        while (a < end) {
            const char* b = a;
            while (b < end && *b != ',') ++b;
            Append(a, size_t(b - a), op, d.sig, d.cls, d.kind);
            a = b < end ? b + 1 : b;
        }
        // Advances once per group, however many aliases it held. Groups must be separated by
        // exactly one blank: a second blank would form an empty group that uses up an opcode
        // number without making a record.
        ++op;
        p = *end ? end + 1 : end;
    }
}

}  // namespace

// Adds the terminator that an eight-character name such as "unsigned" lacks within the eight bytes
// copied; `out` must have room for nine.
void KplKeywordName(const uint8_t* r, char out[9]) {
    std::memcpy(out, r, 8);
    out[8] = 0;
}

// Builds the table from the start, overwriting any records already there, so a repeated call
// resets it. The order of steps matters: everything whose opcodes are out of order goes in before
// the sort, and what follows the sort must already ascend.
void InitKplKeywords() {
    gKplKeywordCount = 0;
    for (const Def& d : kDefs) AddDef(d);
    // The literal records of the three integer notations, four sizes each.
    for (int32_t k = 0; k < 4; ++k) {
        // k runs from 0 to 3 and shifts opcode and class together, so each size of each notation
        // has its own pair. The decimal form has no name, while the hexadecimal and binary forms
        // carry their prefix character as name.
        Append("", 0, KPLOP_INT_LITERAL + k, ">i", uint8_t(KPLCLASS_INT_LITERAL + k), 0);
        Append("$", 1, KPLOP_HEX_LITERAL + k, ">i", uint8_t(KPLCLASS_HEX_LITERAL + k), 0);
        Append("%", 1, KPLOP_BINARY_LITERAL + k, ">i", uint8_t(KPLCLASS_BINARY_LITERAL + k), 0);
    }
    // Ascending opcode order; aliases keep the order they were written in.
    struct Rec {
        uint8_t bytes[KPLKEY_SIZE];
    };
    // A struct holding only a byte array has no padding and needs no alignment, so it matches the
    // record layout and lets the sort move whole records.
    Rec* recs = reinterpret_cast<Rec*>(gKplKeywords);
    // The sort has to be stable. An unstable one could put "endif" before "then", which share
    // opcode 3, and change which name a lookup by opcode returns.
    std::stable_sort(recs, recs + gKplKeywordCount, [](const Rec& a, const Rec& b) {
        return LoadU16(a.bytes, KPLKEY_OPCODE) < LoadU16(b.bytes, KPLKEY_OPCODE);
    });
    gKplBuiltinKeywordCount = gKplKeywordCount;
    // These records are added after the sort, one for each extension opcode from the base up, all
    // with the name "APP". The binary search covers them too, so the base must lie above the
    // sorted opcodes, and the type words and "unsigned" must continue upwards from there.
    for (int32_t n = 0; n < kKplPlaceholderCount; ++n)
        Append("APP", 3, kKplExtensionOpcodeBase + n, ">", 0, KPLKIND_RESERVED);
    // The position in this list sets the opcode: "char" is kKplTypeWordOpcode + 0 and "objnum" +
    // 6. The loop bound 7 must change with the list. All share the class of "defvar".
    static const char* const kTypes[] = {"char", "short", "angle", "long", "fixed", "float", "objnum"};
    for (int32_t s = 0; s < 7; ++s)
        Append(kTypes[s], std::strlen(kTypes[s]), kKplTypeWordOpcode + s, ">", KPLCLASS_DEFVAR, 0);
    Append("unsigned", 8, kKplUnsignedOpcode, ">", KPLCLASS_UNSIGNED, 0);
    // The table is published only now, when the records are sorted and the count is final.
    gKplKeywordTable = gKplKeywords;
    gKplKeywordTableCount = gKplKeywordCount;
    sBuilt = 1;
}

// Cheap to call before each lookup: after the first build it costs one test.
void EnsureKplKeywords() {
    if (!sBuilt) InitKplKeywords();
}

// Returns the last record with the given opcode, or null if there is none. For opcode 3, written
// as "then,endif", that is "endif". The pointer leads into the shared table, so a later
// InitKplKeywords rewrites what it points to.
const uint8_t* FindKplKeywordByOpcode(int32_t opcode) {
    EnsureKplKeywords();
    int32_t lo = 0, hi = gKplKeywordCount;  // first record with opcode > wanted
    // Throughout the loop, records before lo have opcodes up to the wanted one and records from hi
    // on have larger ones. Moving past equal opcodes is what makes the search end behind the last
    // alias and not at the first.
    while (lo < hi) {
        int32_t mid = (lo + hi) / 2;
        if (KplKeywordOpcode(KplKeywordRecord(mid)) <= opcode)
            lo = mid + 1;
        else
            hi = mid;
    }
    // Every record has a larger opcode, as for a negative argument, so there is no record before
    // lo to look at.
    if (lo == 0) return nullptr;
    const uint8_t* r = KplKeywordRecord(lo - 1);
    // The record before lo may belong to the nearest smaller opcode when the wanted one falls in a
    // gap, hence the comparison.
    return KplKeywordOpcode(r) == opcode ? r : nullptr;
}

// Tells whether a name is taken by any record, including operators, type words and the "APP"
// placeholders. It scans the whole table, because the order is by opcode and not by name. The
// comparison is by exact bytes, so case matters, and `name` needs no terminator.
bool IsKplReservedName(const char* name, int32_t length) {
    EnsureKplKeywords();
    // Longer names count only up to kKplNameLength characters, so one that begins with a keyword
    // of that full length is reserved as well.
    if (length > kKplNameLength) length = kKplNameLength;
    for (int32_t i = 0; i < gKplKeywordCount; ++i) {
        const uint8_t* r = KplKeywordRecord(i);
        int32_t n = 0;
        while (n < kKplNameLength && r[n]) ++n;
        // Lengths must agree before the bytes are compared, so "end" does not match "endif". The
        // test n > 0 skips nameless records, which would otherwise make an empty name reserved.
        if (n == length && n > 0 && std::memcmp(r, name, size_t(n)) == 0) return true;
    }
    return false;
}

// Writes the code form of an opcode to `out` and returns its length, 1 or 2. For a one-byte form
// out[1] is left as it was.
int32_t EncodeKplOpcode(int32_t opcode, uint8_t out[2]) {
    if (opcode >= 0 && opcode < 256) {
        out[0] = uint8_t(opcode);
        return 1;
    }
    if (opcode >= 256 && opcode < kKplOpcodeSlots) {
        // The first byte carries the opcode's high part shifted into the range from 252 up, the
        // second its low eight bits. Opcode 323 ("nobey") is 256 + 67 and becomes 252, 67; opcode
        // 512 ("loadimg") becomes 253, 0.
        out[0] = uint8_t((opcode >> 8) + 251);
        out[1] = uint8_t(opcode & 0xFF);
        return 2;
    }
    if (opcode >= kKplExtensionOpcodeBase && opcode < kKplExtensionOpcodeBase + kKplExtensionSlots) {
        // Extensions share one prefix byte followed by the slot number, counted from the extension
        // base. One byte for the slot is enough only while kKplExtensionSlots is at most 256.
        out[0] = KPLOP_EXTENSION;
        out[1] = uint8_t(opcode - kKplExtensionOpcodeBase);
        return 2;
    }
    // No code form exists for a negative opcode or one outside these ranges; `out` is untouched,
    // so callers have to test for 0 before using it.
    return 0;
}
