#pragma once

#include <cstdint>

namespace rivarad::office {

// Minimizes or restores a top-level X window through the window manager, as a click on its
// title bar or on its task does: the manager keeps the window's maximized state and geometry,
// which the office's own minimize and restore drop. Each call opens a connection of its own to
// the display named by DISPLAY. False when no display answers, or when the window is not a
// shown (or, to restore, a minimized) window the manager looks after there: nothing was done,
// and the caller falls back to the office's own calls.
bool MinimizeThroughWindowManager(std::uint32_t window);
bool RestoreThroughWindowManager(std::uint32_t window);

}  // namespace rivarad::office
