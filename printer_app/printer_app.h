#pragma once

// rivarad-printer-app: a PAPPL printer application that makes a character printer (Epson ESC/P,
// IBM Proprinter) an IPP Everywhere printer. Raw jobs (application/vnd.cups-raw, and
// application/octet-stream that is no known document) reach the device unchanged, one after
// the other; text/plain in UTF-8 is printed as Rivarad prints text (text_job.h) with the
// printer's settings (printer_settings.h).

namespace rivarad::printer_app {

// The whole program: PAPPL's main loop with its sub-commands (server, add, submit, ...).
int RunPrinterApp(int argc, char* argv[]);

}  // namespace rivarad::printer_app
