// The string functions run in compiled programs and are checked against
// results worked out by hand: the program's arrays and variables afterwards,
// and the run status the failure report shows. Writes that would pass the end
// of the destination array or land in a literal are refused whole; reads stop
// at the end of their source array.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/kpl/kpl_values.h"
#include "engine/start/engine_start.h"
#include "tests/engine/kpl/kpl_display_world.h"

using namespace kpltest;

namespace {

// One row of the table: a program, the status its run must end with, and what its variables must
// hold afterwards. The two lists default to empty, and an empty list checks nothing, so a row
// names just the variables that prove its point.
struct Case {
    const char* name;
    // Where a refusal is expected, some rows set z to 1 before the call and to 2 after it. Reading
    // z as 1 afterwards shows that the run ended at the call and not later.
    const char* source;
    // As RunFrames returns it: 0 when no failure was reported, otherwise the KPLERR code matched
    // from the report's first line.
    int16_t status;
    // Compared with what Variable reads, so a fixed is given as its raw value and a null pointer
    // as 0. Rows that expect a pointer of 0 first point it at something, so the 0 must come from
    // the call.
    std::vector<std::pair<const char*, int32_t>> vars = {};
    // The lengths must agree too: for char d[8] holding "abc" the row gives 3 characters and 5
    // NULs, 8 bytes in all.
    std::vector<std::pair<const char*, std::string>> arrays = {};  // whole arrays, NULs included
};

// The raw value of 1.0 in a fixed, with 16 bits of fraction. The atof row's -2.25 is therefore -2
// * 65536 - 16384 = -147456.
constexpr int32_t kFix1 = 0x10000;
// Built from a count because a string made from a literal of NULs would end at the first one and
// come out empty.
const std::string Z(size_t n) { return std::string(n, '\0'); }

TEST(KplStrings, HandWorkedResults) {
    // Limits are tested from both sides. The smallest long prints as 11 characters and needs 12
    // bytes with its NUL, so d[12] is filled exactly and d[11] is refused. After a refusal the
    // destination must hold its old bytes, not a partial copy, and a second array g, where
    // declared, must still be zero.
    const Case cases[] = {
        // ---- copying ----
        {"strcpy", "char d[8]; strcpy(d, \"abc\");", 0, {}, {{"d", "abc" + Z(5)}}},
        {"strcpy fills the array exactly", "char d[4]; strcpy(d, \"abc\");", 0, {}, {{"d", "abc" + Z(1)}}},
        {"strcpy one byte too long is refused",
         "char d[4], g[4]; long z; z = 1; strcpy(d, \"abcd\"); z = 2;", KPLERR_READ_ONLY, {{"z", 1}},
         {{"d", Z(4)}, {"g", Z(4)}}},
        {"strcpy into a literal is refused", "long z; strcpy(\"xyz\", \"ab\"); z = 2;", KPLERR_READ_ONLY, {{"z", 0}}},
        {"strcpy from null writes nothing", "char d[4] = \"ab\"; char *p; long z; p = d; p = strcpy(d, null); z = 1;",
         0, {{"z", 1}, {"p", 0}}, {{"d", "ab" + Z(2)}}},
        {"strcpy reads its source only to the end of its array",
         "char s[4], t[4] = \"XYZ\", d[8]; s[0] = 65; s[1] = 66; s[2] = 67; s[3] = 68; strcpy(d, s);", 0, {},
         {{"d", "ABCD" + Z(4)}}},
        {"strcpy answers the destination", "char d[8]; char *p; long c; p = strcpy(d, \"xy\"); c = p[1];", 0,
         {{"c", 'y'}}},
        {"strncpy pads with NULs", "char d[8] = \"zzzzzzz\"; strncpy(d, \"ab\", 5);", 0, {},
         {{"d", "ab" + Z(3) + "zz" + Z(1)}}},
        {"strncpy writes no NUL after n characters", "char d[8] = \"zzzzzzz\"; strncpy(d, \"abcdefgh\", 3);", 0, {},
         {{"d", "abczzzz" + Z(1)}}},
        {"strncpy of 0 writes nothing", "char d[4] = \"abc\"; strncpy(d, \"x\", 0);", 0, {}, {{"d", "abc" + Z(1)}}},
        {"strncpy past the array is refused", "char d[8] = \"zzzzzzz\"; strncpy(d, \"ab\", 9);", KPLERR_READ_ONLY, {},
         {{"d", "zzzzzzz" + Z(1)}}},
        {"strncpy of a negative count is refused", "char d[8] = \"zzzzzzz\"; strncpy(d, \"ab\", -1);",
         KPLERR_NOT_REFERENCE, {}, {{"d", "zzzzzzz" + Z(1)}}},
        // ---- appending ----
        {"strcat", "char d[8] = \"ab\"; strcat(d, \"cd\");", 0, {}, {{"d", "abcd" + Z(4)}}},
        {"strcat fills the array exactly", "char d[7] = \"abc\"; strcat(d, \"def\");", 0, {}, {{"d", "abcdef" + Z(1)}}},
        {"strcat one byte too long is refused", "char d[6] = \"abc\", g[2]; strcat(d, \"def\");", KPLERR_READ_ONLY, {},
         {{"d", "abc" + Z(3)}, {"g", Z(2)}}},
        {"strcat to an array without a NUL is refused",
         "char d[2], g[4]; d[0] = 65; d[1] = 66; strcat(d, \"\");", KPLERR_READ_ONLY, {}, {{"d", "AB"}, {"g", Z(4)}}},
        {"strncat takes at most n characters", "char d[8] = \"ab\"; strncat(d, \"cdef\", 2); strncat(d, \"xy\", 10);", 0,
         {}, {{"d", "abcdxy" + Z(2)}}},
        {"strncat with a negative count takes all", "char d[8] = \"ab\"; strncat(d, \"cde\", -1);", 0, {},
         {{"d", "abcde" + Z(3)}}},
        // ---- numbers ----
        {"ltoa", "char d[8]; char *p; long c; p = ltoa(d, -1234); c = p[4];", 0, {{"c", '4'}},
         {{"d", "-1234" + Z(3)}}},
        {"ltoa too long for the array", "char d[5] = \"xxxx\"; ltoa(d, -1234);", KPLERR_READ_ONLY, {},
         {{"d", "xxxx" + Z(1)}}},
        {"ltoa of the extremes and zero",
         "char d[12], e[11], f[2]; ltoa(d, -2147483647 - 1); ltoa(e, 2147483647); ltoa(f, 0);", 0, {},
         {{"d", "-2147483648" + Z(1)}, {"e", "2147483647" + Z(1)}, {"f", "0" + Z(1)}}},
        {"ltoa of the smallest value is one byte too long", "char d[11]; ltoa(d, -2147483647 - 1);",
         KPLERR_READ_ONLY, {}, {{"d", Z(11)}}},
        {"ftoa", "char d[8], e[16]; ftoa(d, 2.5); ftoa(e, 0.000012);", 0, {},
         {{"d", "2.5" + Z(5)}, {"e", "1.2e-05" + Z(9)}}},
        {"ftoa too long for the array", "char d[4]; ftoa(d, 0.000012);", KPLERR_READ_ONLY, {}, {{"d", Z(4)}}},
        {"atol", "long a, b, c, d; a = atol(\"  -42xyz\"); b = atol(\"99999999999\"); c = atol(null); d = atol(\"x\");",
         0, {{"a", -42}, {"b", 2147483647}, {"c", 0}, {"d", 0}}},
        {"atof", "fixed a; long b; a = atof(\"-2.25\"); b = int(atof(\"1e3\"));", 0, {{"a", -2 * kFix1 - kFix1 / 4}, {"b", 1000}}},
        // ---- comparing and measuring ----
        {"strcmp", "long a, b, c, d, e; a = strcmp(\"abc\", \"abd\"); b = strcmp(\"b\", \"a\"); c = strcmp(\"x\", \"x\");"
                   " d = strcmp(null, \"a\"); e = strcmp(\"\\xE9\", \"a\");",
         0, {{"a", -1}, {"b", 1}, {"c", 0}, {"d", 0}, {"e", 1}}},
        {"strncmp", "long a, b, c; a = strncmp(\"abcX\", \"abcY\", 3); b = strncmp(\"abcX\", \"abcY\", 4);"
                    " c = strncmp(\"ab\", \"ac\", -1);",
         0, {{"a", 0}, {"b", -1}, {"c", -1}}},
        {"strlen", "char d[4]; long a, b, c; a = strlen(\"hello\"); d[0] = 65; d[1] = 66; d[2] = 67; d[3] = 68;"
                   " b = strlen(d); c = strlen(null);",
         0, {{"a", 5}, {"b", 4}, {"c", 0}}},
        {"strspn, strcspn", "long a, b, c; a = strspn(\"aabxc\", \"ab\"); b = strcspn(\"xyzab\", \"ba\");"
                            " c = strcspn(\"xyz\", \"q\");",
         0, {{"a", 3}, {"b", 3}, {"c", 3}}},
        // ---- searching ----
        {"strchr, strrchr", "char s[8] = \"xnynz\"; long a, b, c; a = strchr(s, 110)[1]; b = strrchr(s, 110)[1];"
                            " c = strchr(s, 0)[-1];",
         0, {{"a", 'y'}, {"b", 'z'}, {"c", 'z'}}},
        {"strchr finds nothing: the null string", "char s[8] = \"abc\"; char *p; p = s; p = strchr(s, 113);", 0,
         {{"p", 0}}},
        {"strchr does not find the NUL of an array without one", "char s[2]; char *p; s[0] = 65; s[1] = 66; p = s;"
                                                                " p = strchr(s, 0);",
         0, {{"p", 0}}},
        {"strpbrk, strstr", "long a, b, c; a = strpbrk(\"xyzab\", \"ba\")[0]; b = strstr(\"hello world\", \"o w\")[2];"
                            " c = strstr(\"abc\", \"\")[0];",
         0, {{"a", 'a'}, {"b", 'w'}, {"c", 'a'}}},
        {"strstr and strpbrk find nothing", "char *p, *q; p = \"x\"; q = p; p = strstr(\"abc\", \"cd\");"
                                            " q = strpbrk(\"abc\", \"xyz\");",
         0, {{"p", 0}, {"q", 0}}},
    };
    // Declared before the engine starts, so the exit routines also run when an assertion below
    // leaves the test early.
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    // ReportedStatus rebuilds the expected line from the object's number. With a name in the
    // report no status would match, and it would return 1 with a test failure.
    gWorldRecordList = nullptr;
    for (const Case& c : cases) {
        // All rows share the checks below, so the row's name has to be attached to a failure to
        // tell which program caused it.
        SCOPED_TRACE(c.name);
        Compiled program = LoadProgramWorld(c.source);
        // The status check does not stop the test on a mismatch, and a refused program is still
        // inspected below: its variables stay readable in the stored code after the run has
        // failed.
        EXPECT_EQ(RunFrames(1, 1), c.status);
        // The compiled names map each variable to its number in the stored program. This must be
        // read before the next row loads its own world.
        for (const auto& [name, value] : c.vars) EXPECT_EQ(Variable(1, program.names, name), value) << name;
        for (const auto& [name, bytes] : c.arrays) {
            Bytes b = ArrayBytes(1, program.names, name);
            // Built from the byte range, so NULs inside the array are kept and compared.
            EXPECT_EQ(std::string(b.begin(), b.end()), bytes) << name;
        }
    }
}

// Runs object 1's program under a limit of 256 MiB more address space than
// the process holds, and ends the process: 0 when the run ended with `status`
// and z still 1 (nothing after the call ran), 1 when not, 2 when no limit could be set.
[[noreturn]] void RunUnderMemoryLimit(const Compiled& program, int16_t status) {
    // The first field of statm is the process's total address space, counted in pages.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    rlimit limit;
    // Pages are turned into bytes before the 256 MiB are added. A buffer for 2147483647 bytes,
    // nearly 2 GiB, cannot fit in that margin, so a run that tried to make one would fail. The
    // hard limit is lowered as well, which is acceptable because this process ends here.
    limit.rlim_cur = limit.rlim_max = pages * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
    // pages stays 0 when statm cannot be read. Code 2 keeps a limit that could not be set from
    // passing as a refusal.
    if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    bool refused = RunFrames(1, 1) == status && Variable(1, program.names, "z") == 1;
    // Ends the process at once, without running destructors or exit handlers under the lowered
    // limit.
    std::_Exit(refused ? 0 : 1);
}

// strncpy with a count of 2^31 - 1 is refused like any count past its array,
// without first making that many bytes.
TEST(KplStrings, HugeCountIsRefusedBeforeAnythingIsMade) {
    kpltest::EngineStop engineStop;
    ASSERT_EQ(InitEngine(nullptr), 0);
    gWorldRecordList = nullptr;
    // Loaded before the limit is measured, so compiling and building the world do not use up the
    // margin.
    Compiled program = LoadProgramWorld("char d[8] = \"zzzzzzz\"; long z; z = 1; strncpy(d, \"ab\", 2147483647); z = 2;");
    // The run happens in a child process, so the limit never reaches the tests that follow. The
    // expected status is the one the table gives for a count of -1, while a count of 9 for the
    // same array gives KPLERR_READ_ONLY.
    EXPECT_EXIT(RunUnderMemoryLimit(program, KPLERR_NOT_REFERENCE), testing::ExitedWithCode(0), "");
}

}  // namespace
