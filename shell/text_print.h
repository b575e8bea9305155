// Printing texts on the application's printer (shell/view_print.h): the
// text window's Print and the print step of the in-world text editor. A
// text prints as the document "Print KPL", 20 mm at least from the paper's
// edges, as many lines per page as that height takes, lines ended by CR, LF
// or CR LF.
#pragma once

#include <cstdint>
#include <string>

class QPrinter;

// Prints the text's pages on the printer; the number of pages printed (0
// for an empty text or a printer that cannot start).
int32_t PrintTextPages(QPrinter* printer, const std::string& text);

// The text window's Print: the print dialog on the application's printer
// ("Selection" offered; print-to-file only where no printer is installed,
// the PDF file being the printer then), then `whole` (the window's text,
// lines ended by CR LF) or, when the user chose it, `selection`; an alert
// when the printer did not start.
void PrintTextWindowText(const std::string& whole, const std::string& selection);

// The in-world text editor's print step (gTextBlockPrinter): the print
// dialog, then `count` characters of `text`. 1 when printed or when the user
// cancelled the dialog, 0 when the printer failed.
int32_t PrintTextBlockOnPrinter(const char* text, int32_t count);
