// The pictures of the engine's cursors, drawn here: the link hand, the plain
// tool cross, the object manipulator's move, rotate and scale cursors and
// the nine texture tools' cursors (shell/core/pointer_help.h names them),
// each a 32 x 32 picture in black with a white edge; and the cursor built
// from an engine pointer image.
#pragma once

#include <QCursor>

#include <cstdint>

struct T_CURSORPICTURE;

// The drawn cursor of an engine cursor id; `fallback` for an id without a picture.
QCursor DrawnCursor(int32_t id, Qt::CursorShape fallback);
// True when `id` has a drawn picture.
bool HasDrawnCursor(int32_t id);

// The cursor built from an engine pointer image (the arrow until one is built).
const QCursor& BuiltCursor();
// Builds it from a picture (null: drops it, the arrow again).
void SetBuiltCursorPicture(const T_CURSORPICTURE* picture);
