// Printing from the text window: the print dialog on the application's
// printer (no print-to-file; "Selection" offered), then the text or, when
// the user chose it, the selected characters, as the document "Print KPL",
// as many lines per page as the printable height takes.
#pragma once

#include <string>

// `whole`: the window's text (lines ended by CR LF); `selection`: the selected characters.
void PrintTextWindowText(const std::string& whole, const std::string& selection);
