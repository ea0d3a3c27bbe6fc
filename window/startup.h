#pragma once

#include <memory>

#include "main_form.h"

namespace rivarad {

// Settings of the application object that the windows rely on: the application title, and the
// program ends only when the main window closes, never because a message box or a dialog was
// the last window to close.
void PrepareApplication();

// Start-up after the application object: the main window, the settings dialog (hidden), the
// profile of sheet 1, then the window shown. A failure on the way is reported in the
// "Application Error" box and gives null: the caller ends with exit code 1.
std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts);

}  // namespace rivarad
