// Drag (0x4D009057): the selected relative points follow the pointer in an
// orthographic main view. The user presses on one of them (within 15 pixels
// of its projection) and moves it; every selected relative point moves by the
// same amount, the mouse wheel moving them along the view's depth axis.
#pragma once

void DragSelectedPoints();
