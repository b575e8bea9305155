/*
 * Lays out a text as display lines of at most lineWidth characters, and moves the caret, selection
 * and scroll of a page showing part of it. The layout functions fill the table page->lines from
 * topLine on, and nearly everything else reads offsets through that table, so it must be laid out
 * again after the text or topLine changes. Caret moves scroll where needed, then store selection
 * and caret; their result says whether to redraw, and page->dirty holds the cells concerned.
 * DrawTextPage paints a range of cells, and PlacePageCaret sets the caret separately.
 */
#include "engine/dialogue/text_page.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "engine/dialogue/caret.h"
#include "engine/dialogue/drawing.h"
#include "engine/run/layer2d.h"

namespace {

int32_t CellWidth(const T_TEXTPAGE* page) {
    int16_t w = kDefaultCellWidth, h = kDefaultCellHeight;
    GetFontCellSize(page->font, &w, &h);
    return w > 0 ? w : kDefaultCellWidth;
}

int32_t CellHeight(const T_TEXTPAGE* page) {
    int16_t w = kDefaultCellWidth, h = kDefaultCellHeight;
    GetFontCellSize(page->font, &w, &h);
    return h > 0 ? h : kDefaultCellHeight;
}

// Limits the count to the table's slots, so loops over page->lines stay inside it whatever
// visibleLines holds.
int32_t Lines(const T_TEXTPAGE* page) { return std::clamp<int32_t>(page->visibleLines, 0, kPageLineSlots); }

// A start of -1 marks an entry without a line. This also wipes lines[0].start, so a caller that
// continues from there must read it first.
void ClearTable(T_TEXTPAGE* page) {
    for (int32_t i = 0; i < kPageLineSlots; ++i) page->lines[i] = {-1, 0, 0};
    page->laidOut = 0;
}

// length counts a closing line break and shown does not: the next line starts at start + length,
// while the caret and the drawing stop at shown.
void Fill(T_TEXTPAGE* page, int32_t entry, int32_t start, int32_t length) {
    assert(entry >= 0 && entry < kPageLineSlots);
    const bool broken = length > 0 && page->text[start + length - 1] == kPageLineBreak;
    page->lines[entry] = {start, int16_t(broken ? length - 1 : length), int16_t(length)};
}

// The start of the display line before the one at `p` (p > 0).
int32_t PreviousLineStart(const T_TEXTPAGE* page, int32_t p) {
    int32_t lineStart = 0;
    LineBoundsAt(page->text, p - 1, &lineStart, nullptr);
    int32_t last = p - 1;
    // Stepping off the break keeps the division right. With lineWidth 4 and "abcdefgh" plus a
    // break, p = 9 gives last = 7 and start 4; the break's own index 8 would give 8, where no
    // display line starts.
    if (page->text[last] == kPageLineBreak && last > lineStart) --last;
    return lineStart + (last - lineStart) / page->lineWidth * page->lineWidth;
}

// The offset's display line counted from (from, index): its index and start.
int32_t WalkToOffset(const T_TEXTPAGE* page, int32_t from, int32_t index, int32_t offset, int32_t* lineStart) {
    int32_t pos = from;
    for (;;) {
        const int32_t len = DisplayLineLength(page->text + pos, page->lineWidth);
        if (len == 0) break;
        const int32_t end = pos + len;
        if (end < offset || (end == offset && (page->text[end - 1] == kPageLineBreak || page->text[end] != 0))) {
            pos = end;
            ++index;
        } else {
            break;
        }
    }
    if (lineStart) *lineStart = pos;
    return index;
}

int32_t Ordered(int32_t* a, int32_t* b) {
    if (*a < 0 || *b < 0) {
        *a = *b = -1;
        return 0;
    }
    if (*a > *b) std::swap(*a, *b);
    return 1;
}

// Only works out the new ends; FinishCaretMove stores them. A fresh selection is anchored at
// page->caret, which must therefore still be the old caret.
void StoreSelection(T_TEXTPAGE* page, int32_t mode, int32_t offset, int32_t* anchor, int32_t* end) {
    if (mode == kPageKeepSelection) {
        *anchor = page->anchor;
        *end = page->selEnd;
    } else if (mode & 3) {
        *anchor = page->anchor >= 0 ? page->anchor : (page->caret >= 0 ? page->caret : offset);
        *end = offset;
    } else {
        *anchor = *end = -1;
    }
}

// Horizontal scrolling that keeps the column visible; 1 when it scrolled.
int32_t ScrollToColumn(T_TEXTPAGE* page, int32_t column) {
    if (column < page->firstColumn) {
        page->firstColumn = int16_t(column);
        return 1;
    }
    // Scrolls just far enough: 20 visible columns, firstColumn 0 and column 25 give 6, which puts
    // the column in the last cell. If whole lines fit, a caret after the last cell causes no
    // scroll.
    if (page->visibleColumns < page->lineWidth && column >= page->firstColumn + page->visibleColumns) {
        page->firstColumn = int16_t(column - page->visibleColumns + 1);
        return 1;
    }
    return 0;
}

// The last step of both caret moves: the selection and the caret stored.
int32_t FinishCaretMove(T_TEXTPAGE* page, int32_t offset, int32_t mode, bool full) {
    int32_t anchor = -1, end = -1;
    StoreSelection(page, mode, offset, &anchor, &end);
    int32_t redraw = 1;
    // After a scroll or new layout every cell may have changed, so the whole page is marked.
    // Otherwise UpdatePageSelection narrows the area to the cells whose selection changed.
    if (full) {
        MarkPageDirty(page);
        page->anchor = anchor;
        page->selEnd = end;
    } else {
        redraw = UpdatePageSelection(page, anchor, end);
    }
    page->caret = offset;
    return redraw;
}

}  // namespace

int32_t DisplayLineLength(const char* p, int32_t lineWidth) {
    if (!p) return 0;
    int32_t n = 0;
    for (;;) {
        // A break right after a full line is taken into that line; otherwise it would form an
        // empty line of its own. With lineWidth 4, "abcd", a break and "ef" give lengths 5 and 2.
        // A result of 0 means the end of the text.
        if (n >= lineWidth) {
            if (p[n] == kPageLineBreak) ++n;
            return n;
        }
        const char c = p[n];
        if (c == 0) return n;
        ++n;
        if (c == kPageLineBreak) return n;
    }
}

int32_t LineBoundsAt(const char* text, int32_t offset, int32_t* start, int32_t* end) {
    int32_t s = std::max(offset, 0), e = s;
    if (text) {
        while (s > 0 && text[s - 1] != kPageLineBreak) --s;
        while (text[e] && text[e] != kPageLineBreak) ++e;
    }
    if (start) *start = s;
    if (end) *end = e;
    return e - s;
}

// Walks the whole text, because the number of lines is known only at its end, and fills the table
// on the way. It refreshes textLength, but the returned total is left for the caller to store in
// totalLines.
int32_t LayoutPageFromTop(T_TEXTPAGE* page) {
    ClearTable(page);
    if (!page->text) {
        page->textLength = 0;
        return 1;
    }
    const int32_t lines = Lines(page);
    int32_t pos = 0, index = 0, filled = 0, len = 0;
    bool filledLast = false;
    for (;;) {
        len = DisplayLineLength(page->text + pos, page->lineWidth);
        filledLast = false;
        if (index >= page->topLine && filled < lines) {
            Fill(page, filled++, pos, len);
            filledLast = true;
        }
        if (len == 0) break;
        pos += len;
        ++index;
    }
    // The walk ends on an empty line at the terminating zero. That line is real only if the text
    // is empty or ends in a break: "ab" plus a break has 2 lines, "ab" has 1. Otherwise it is
    // taken out of the count, and out of the table if it got an entry.
    int32_t total = index + 1;
    if (pos > 0 && page->text[pos - 1] != kPageLineBreak) {
        --total;
        if (filledLast) page->lines[--filled] = {-1, 0, 0};
    }
    page->laidOut = int16_t(filled);
    page->textLength = pos;
    return total;
}

void LayoutPageFromFirstLine(T_TEXTPAGE* page) {
    // Read before ClearTable wipes it. The start must be that of a display line, and topLine must
    // already match it, since neither topLine nor totalLines is updated here.
    int32_t pos = std::clamp(page->lines[0].start, 0, std::max(page->textLength, 0));
    ClearTable(page);
    if (!page->text) return;
    const int32_t lines = Lines(page);
    int32_t filled = 0;
    while (filled < lines) {
        const int32_t len = DisplayLineLength(page->text + pos, page->lineWidth);
        if (len == 0) {
            if (pos == 0 || page->text[pos - 1] == kPageLineBreak) Fill(page, filled++, pos, 0);
            break;
        }
        Fill(page, filled++, pos, len);
        pos += len;
    }
    page->laidOut = int16_t(filled);
}

int32_t LocatePageOffset(const T_TEXTPAGE* page, int32_t offset, int32_t* column, int32_t* line) {
    const int32_t n = std::min<int32_t>(page->laidOut, kPageLineSlots);
    if (n <= 0 || offset < page->lines[0].start) return -1;
    const T_PAGELINE& last = page->lines[n - 1];
    // The place right after the last line's characters still counts as on the page, so the caret
    // can stand there. Between two table lines, an offset at a wrap goes to the later one, at
    // column 0.
    if (offset > last.start + last.shown) return 1;
    int32_t i = n - 1;
    while (i > 0 && page->lines[i].start > offset) --i;
    if (column) *column = offset - page->lines[i].start;
    if (line) *line = i;
    return 0;
}

int32_t PageLineOfOffset(const T_TEXTPAGE* page, int32_t offset, int32_t* lineStart) {
    if (lineStart) *lineStart = 0;
    return page->text ? WalkToOffset(page, 0, 0, offset, lineStart) : 0;
}

// dirty holds first column, first line, last column and last line, the last ones inclusive.
void MarkPageDirty(T_TEXTPAGE* page) {
    page->dirty[0] = 0;
    page->dirty[1] = 0;
    page->dirty[2] = int16_t(page->visibleColumns - 1);
    page->dirty[3] = int16_t(page->visibleLines - 1);
}

int32_t MovePageCaretToOffset(T_TEXTPAGE* page, int32_t offset, int32_t mode) {
    if (!page->text) return 0;
    offset = std::clamp(offset, 0, page->textLength);
    bool full = false;
    const int32_t where = LocatePageOffset(page, offset, nullptr, nullptr);
    if (where != 0) {
        full = true;
        if (where > 0 && page->laidOut > 0) {
            const int32_t line = WalkToOffset(page, page->lines[0].start, page->topLine, offset, nullptr);
            page->topLine = std::max(0, line - page->visibleLines + 1);
            page->totalLines = LayoutPageFromTop(page);
        } else {
            int32_t start = 0;
            page->topLine = WalkToOffset(page, 0, 0, offset, &start);
            page->lines[0].start = start;
            LayoutPageFromFirstLine(page);
        }
    }
    int32_t column = 0;
    if (LocatePageOffset(page, offset, &column, nullptr) == 0 && ScrollToColumn(page, column)) full = true;
    return FinishCaretMove(page, offset, mode, full);
}

// line counts from the start of the text, not from the top of the page. A column beyond a short
// line's end is pulled back to that end.
int32_t MovePageCaretToCell(T_TEXTPAGE* page, int32_t column, int32_t line, int32_t mode) {
    if (!page->text) return 0;
    column = std::clamp<int32_t>(column, 0, page->lineWidth);
    line = std::clamp(line, 0, std::max(page->totalLines - 1, 0));
    bool full = false;
    if (line < page->topLine || line >= page->topLine + page->visibleLines) {
        page->topLine = line < page->topLine ? line : line - page->visibleLines + 1;
        page->totalLines = LayoutPageFromTop(page);
        full = true;
    }
    if (page->laidOut <= 0) return 0;
    const int32_t row = std::min(line - page->topLine, page->laidOut - 1);
    const T_PAGELINE& entry = page->lines[std::max(row, 0)];
    column = std::min<int32_t>(column, entry.shown);
    if (ScrollToColumn(page, column)) full = true;
    return FinishCaretMove(page, entry.start + column, mode, full);
}

int32_t UpdatePageSelection(T_TEXTPAGE* page, int32_t anchor, int32_t end) {
    int32_t oldA = page->anchor, oldE = page->selEnd;
    if (anchor < 0 || end < 0) anchor = end = -1;
    if (oldA < 0 || oldE < 0) oldA = oldE = -1;
    const bool same = anchor == oldA && end == oldE;
    page->anchor = anchor;
    page->selEnd = end;
    if (same) return 0;
    int32_t ns = anchor, ne = end, os = oldA, oe = oldE;
    const bool hasNew = Ordered(&ns, &ne) != 0, hasOld = Ordered(&os, &oe) != 0;
    int32_t from, to;
    // Only offsets whose state may differ are kept. If one end is unchanged, that is the stretch
    // between the other two: going from 5-10 to 5-14 leaves 10 to 14. If both ends moved, one
    // range spans both selections.
    if (!hasNew) from = os, to = oe;
    else if (!hasOld) from = ns, to = ne;
    else if (ne == oe) from = std::min(ns, os), to = std::max(ns, os);
    else if (ns == os) from = std::min(ne, oe), to = std::max(ne, oe);
    else from = std::min(ns, os), to = std::max(ne, oe);
    int32_t c1 = 0, l1 = 0, c2 = 0, l2 = 0;
    const int32_t w1 = LocatePageOffset(page, from, &c1, &l1), w2 = LocatePageOffset(page, to, &c2, &l2);
    if ((w1 < 0 && w2 < 0) || (w1 > 0 && w2 > 0)) return 0;
    if (w1 < 0) c1 = 0, l1 = 0;
    else if (w1 > 0) c1 = page->visibleColumns, l1 = page->visibleLines - 1;
    else c1 -= page->firstColumn;
    // The end offset is the first cell after the change.
    if (w2 > 0) c2 = page->visibleColumns - 1, l2 = page->visibleLines - 1;
    else if (w2 < 0) c2 = -1, l2 = 0;
    else c2 = c2 - page->firstColumn - 1;
    // With a line starting at 8 and firstColumn 0, the change 10 to 14 becomes columns 2 to 5. A
    // last column of -1 means the change ends with the line above, which DrawTextPage resolves.
    page->dirty[0] = int16_t(std::clamp<int32_t>(c1, INT16_MIN, INT16_MAX));
    page->dirty[1] = int16_t(l1);
    page->dirty[2] = int16_t(std::clamp<int32_t>(c2, INT16_MIN, INT16_MAX));
    page->dirty[3] = int16_t(l2);
    if (l1 == l2 && ((c1 < 0 && c2 < 0) || (c1 >= page->visibleColumns && c2 >= page->visibleColumns))) return 0;
    return 1;
}

void PlacePageCaret(T_TEXTPAGE* page, const T_PAGECOLOURS* colours) {
    int32_t column = 0, line = 0;
    if (!page->text || LocatePageOffset(page, page->caret, &column, &line) != 0) {
        HideCaret();
        return;
    }
    const int32_t b = column - page->firstColumn;
    // An insert caret stands before its cell, so it may stand after the last
    // one; a block caret covers a cell of the page.
    const bool shown = page->overwrite ? b >= 0 && b < page->visibleColumns : b >= 0 && b <= page->visibleColumns;
    if (!shown) {
        HideCaret();
        return;
    }
    const int32_t cw = CellWidth(page), ch = CellHeight(page);
    const char under = page->text[page->caret];
    // On a break or the terminating zero a blank stands in for the character. The cast to uint8_t
    // keeps codes above 127 from turning negative.
    const int16_t character = int16_t(uint8_t(under && under != kPageLineBreak ? under : ' '));
    SetCaretShape(page->overwrite ? CARET_CHARACTER : CARET_IMAGE, character, colours->foreground, colours->background,
                  page->font);
    // The insert caret stands one pixel left of its cell. Half the line gap lies above the text,
    // as in DrawTextPage, so the two must change together.
    SetCaretPosition(int16_t(b * cw + page->x - (page->overwrite ? 0 : 1)),
                     int16_t(line * (ch + page->lineGap) + page->y + page->lineGap / 2));
    ShowCaret();
}

// The range runs in reading order: the first line from firstColumn, the last up to lastColumn,
// those between in full width. A column off either side moves on to the next line or back to the
// previous one.
void DrawTextPage(const T_TEXTPAGE* page, const T_PAGECOLOURS* colours, int32_t firstLine, int32_t firstColumn,
                  int32_t lastLine, int32_t lastColumn, uint8_t mode) {
    const int32_t columns = page->visibleColumns, lines = Lines(page);
    if (columns <= 0 || lines <= 0) return;
    if (firstColumn >= columns) ++firstLine, firstColumn = 0;
    firstColumn = std::max(firstColumn, 0);
    if (lastColumn >= columns) lastColumn = columns - 1;
    if (lastColumn < 0) --lastLine, lastColumn = columns - 1;
    firstLine = std::max(firstLine, 0);
    lastLine = std::min(lastLine, lines - 1);
    if (firstLine > lastLine || (firstLine == lastLine && firstColumn > lastColumn)) return;
    const int32_t cw = CellWidth(page), ch = CellHeight(page);
    const int32_t x = page->x + colours->x;
    int32_t selStart = page->anchor, selStop = page->selEnd;
    Ordered(&selStart, &selStop);
    auto selected = [&](int32_t offset) { return selStart >= 0 && offset >= selStart && offset < selStop; };
    bool ended = !page->text;
    std::string row;
    std::string marks;
    for (int32_t k = firstLine; k <= lastLine; ++k) {
        const int32_t c0 = k == firstLine ? firstColumn : 0, c1 = k == lastLine ? lastColumn : columns - 1;
        const int32_t y = page->y + colours->y + page->lineGap / 2 + k * (ch + page->lineGap);
        const T_PAGELINE& entry = page->lines[k];
        // Once an unused entry is met, this row and all below it are painted blank, which clears
        // what stood there.
        if (entry.start < 0) ended = true;
        row.assign(size_t(c1 - c0 + 1), ' ');
        marks.assign(size_t(c1 - c0 + 1), 0);
        if (!ended) {
            // A selected break has no cell of its own, so it shows as inversion of the rest of the
            // row. A wrapped line has no break and leaves that part plain.
            const bool breakSelected = entry.length > entry.shown && selected(entry.start + entry.shown);
            for (int32_t c = c0; c <= c1; ++c) {
                const int32_t inLine = page->firstColumn + c;
                if (inLine < entry.shown) {
                    row[size_t(c - c0)] = page->text[entry.start + inLine];
                    marks[size_t(c - c0)] = selected(entry.start + inLine);
                } else {
                    marks[size_t(c - c0)] = breakSelected;
                }
            }
        }
        for (int32_t c = c0; c <= c1;) {
            int32_t stop = c;
            while (stop < c1 && marks[size_t(stop + 1 - c0)] == marks[size_t(c - c0)]) ++stop;
            const bool inverted = marks[size_t(c - c0)] != 0;
            QueueText2D(int16_t(x + c * cw), int16_t(y), inverted ? colours->background : colours->foreground,
                        inverted ? colours->foreground : colours->background, page->font, int16_t(stop - c + 1), 0, mode,
                        row.c_str() + (c - c0));
            c = stop + 1;
        }
    }
}

// Moves start and topLine together line by line, then lays out only the page instead of the whole
// text. The result is the signed number of lines really moved, which is smaller than n at either
// end of the text.
int32_t ScrollPageLines(T_TEXTPAGE* page, int32_t n) {
    if (!page->text || n == 0) return 0;
    if (page->laidOut <= 0) page->totalLines = LayoutPageFromTop(page);
    int32_t start = page->laidOut > 0 ? page->lines[0].start : 0;
    int32_t moved = 0;
    if (n < 0) {
        while (moved < -n && start > 0) {
            start = PreviousLineStart(page, start);
            --page->topLine;
            ++moved;
        }
    } else {
        // The last line may not rise above the bottom of the page: 30 lines with 10 visible stop
        // topLine at 20. This needs a current totalLines.
        const int32_t lowest = std::max(page->totalLines - page->visibleLines, 0);
        while (moved < n && page->topLine < lowest) {
            const int32_t len = DisplayLineLength(page->text + start, page->lineWidth);
            if (len == 0) break;
            start += len;
            ++page->topLine;
            ++moved;
        }
    }
    page->topLine = std::max(page->topLine, 0);
    page->lines[0].start = start;
    LayoutPageFromFirstLine(page);
    return n < 0 ? -moved : moved;
}

int32_t LimitPageScroll(T_TEXTPAGE* page) {
    const int32_t oldTop = page->topLine, oldColumn = page->firstColumn;
    const int32_t widest = page->lineWidth > page->visibleColumns ? page->lineWidth - page->visibleColumns : 0;
    page->firstColumn = int16_t(std::clamp<int32_t>(page->firstColumn, 0, widest));
    page->topLine = std::clamp(page->topLine, 0, std::max(page->totalLines - page->visibleLines, 0));
    if (page->topLine == oldTop && page->firstColumn == oldColumn) return 0;
    // Sideways scrolling leaves the line table as it is, so only a changed topLine calls for a new
    // layout.
    if (page->topLine != oldTop) page->totalLines = LayoutPageFromTop(page);
    return 1;
}
