#pragma once

#include <functional>
#include <string>

#include <QString>

#include "readable_message.h"

class QWidget;

namespace rivarad {

// The application title: the caption of the error box and of the notices.
inline const char* const kApplicationTitle = "Rivarad for Excel";

enum class MessageKind {
    Error,        // stop icon, caption "Rivarad for Excel"
    Notice,       // no icon, centred, caption "Rivarad for Excel"
    StartupError  // stop icon, caption "Application Error"
};

// Shows a modal box; tests replace it to read what would have been shown.
using MessageShower = std::function<void(MessageKind kind, const QString& text)>;
void SetMessageShower(MessageShower shower);  // empty: the real message boxes

// The window the boxes belong to while no modal dialog is shown (the main window); a box is
// always a child of a window, so that closing it never counts as closing the last window.
void SetMessageOwner(QWidget* window);

// The application's error box for a failed handler.
void ShowErrorBox(const std::string& message);
// A plain notice with one OK button.
void ShowNotice(const QString& text);
// The last-resort report of a failure before the main window is shown.
void ShowStartupError(const std::string& message);

// Runs a handler; a failure ends it and is shown in the error box.
void RunHandler(const std::function<void()>& handler);

// The text laid out in a box: the same characters, with zero-width break opportunities in its
// paths (after their separators and inside long runs), so that the box wraps a long path within
// its width. Nothing else gets them: they would end up in what a user copies from the box.
QString WrappableText(const QString& text);

}  // namespace rivarad
