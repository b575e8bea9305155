// Printing the view through Qt Print Support: the application's printer
// (its defaults and the one the user chose last), the print dialog, the
// print preview and the printer setup. A page shows the current view's
// picture at its top-left corner, scaled to the page with its aspect kept
// (shell/core/view_printing.h). Where no printer is installed the printer
// writes a PDF file, named after the open world and beside it ("Printed
// World.pdf" in the worlds folder while no world file is open).
#pragma once

class QPrinter;

// The application's printer: created on first use with the system's
// default printer, or PDF output when there is none. A PDF file the user
// has not named follows the world open at each call.
QPrinter* ShellPrinter();

// Draws the current view's picture on the printer's first page (the print
// flag is set around it). False when there was no picture to print.
bool PrintViewOn(QPrinter* printer);

// File > Print: the print dialog on the application's printer, then the
// print (nothing when cancelled). True when a page was printed.
bool PrintWithDialog();
// File > Print Preview: the preview window, modal, on the application's
// printer; the print flag is cleared when it closes.
void ShowPrintPreview();
