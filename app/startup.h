#pragma once

#include <memory>

#include "main_form.h"

namespace rivarad {

// Start-up after the application object: the main window, the settings dialog (hidden), the
// profile of sheet 1, then the window shown. A failure on the way is reported in the
// "Application Error" box and gives null: the caller ends with exit code 1.
std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts);

}  // namespace rivarad
