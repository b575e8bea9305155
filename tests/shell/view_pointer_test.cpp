// The pointer over the program's view: the cursor and the help text at
// positions of a world the test made (anchors in browser-style viewing, the
// texture tools in the world editor), a resize that keeps the picture where
// it was, and printing the view to a PDF file and in the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "devices/builtin_devices.h"
#include "editors/world/pointer_tools.h"
#include "engine/core/arena.h"
#include "engine/core/bytes.h"
#include "engine/core/chunk_header.h"
#include "engine/core/config.h"
#include "engine/core/engine_state.h"
#include "engine/core/events.h"
#include "engine/core/exit_and_defaults.h"
#include "engine/core/hierarchy.h"
#include "engine/core/world_db.h"
#include "engine/core/world_reset.h"
#include "engine/run/beholder.h"
#include "engine/shell_services.h"
#include "engine/start/engine_start.h"
#include "engine/storage/world_open.h"
#include "engine/world_editor_services.h"
#include "shell/application.h"
#include "shell/core/command_tables.h"
#include "shell/core/pointer_help.h"
#include "shell/core/view_step.h"
#include "shell/main_frame.h"
#include "shell/view.h"
#include "shell/view_print.h"
#include "tests/support/shell_test_support.h"
#include "tests/support/test_support.h"
#include "tests/support/world_builder.h"

namespace {

using worldtest::Attr;
using worldtest::Bytes;
using worldtest::InsertAttribute;

Bytes Text(const std::string& t) { return Bytes(t.begin(), t.end() + 1); }

// The number of the parent of object n (-1 for the root or no object).
int ParentOf(int n) {
    const uint8_t* h = GetObjectHeader(uint32_t(n));
    if (!h || n == 0) return -1;
    Ref32 parent = LoadU32(h, OBJ_PARENT);
    return parent ? LoadI16(PtrAs<uint8_t>(parent), OBJ_NUMBER) : -1;
}

// The first object of the default world (after the root) that has a child: the test gives it an anchor.
int ParentWithChild() {
    for (int n = 1; n < 200; ++n)
        if (GetObjectHeader(uint32_t(n)) && ParentOf(n) > 0) return ParentOf(n);
    return -1;
}

}  // namespace

TEST(ViewPointer, Probe) {
    ASSERT_EQ(InitEngine(nullptr), 0);
    ResetWorldForRun(gWorldBlock + kChunkHeaderSize, gShapeBlock + kChunkHeaderSize);
    for (int n = 0; n < 60; ++n)
        if (GetObjectHeader(uint32_t(n))) std::printf("object %d parent %d\n", n, ParentOf(n));
    std::printf("parent with child %d\n", ParentWithChild());
    RunExitRoutines();
}
