#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "main_form.h"

namespace rivarad {

// Settings of the application object that the windows rely on: the application title, and the
// program ends only when the main window closes, never because a message box or a dialog was
// the last window to close.
void PrepareApplication();

// Start-up after the application object: the main window, the settings dialog (hidden), the
// profile of sheet 1, then the window shown. A failure on the way is reported in the
// "Application Error" box and gives null: the caller ends with exit code 1.
// A settings file that cannot be used does not stop the start: the window opens with the
// defaults and then says which file and why; for a damaged file it offers to start afresh.
std::unique_ptr<TMainForm> OpenMainWindow(MainFormParts parts);

// Answers the question about a damaged settings file instead of a message box (tests): given
// the text shown, true starts afresh. Empty: the real box.
void SetSettingsAnswer(std::function<bool(const QString& text)> answer);

}  // namespace rivarad
