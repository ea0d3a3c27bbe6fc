#pragma once

// The device scheme chardev:///dev/usb/lp0 for printers behind a character device of the kernel
// (the usblp driver's /dev/usb/lp*, a parallel port's /dev/lp*). PAPPL's own file: scheme would
// create a plain file where an unplugged printer's device node has gone; this one only opens
// an existing character device.

namespace rivarad::printer_app {

inline constexpr const char* kCharacterDeviceScheme = "chardev";

// Registers the scheme with PAPPL, after PAPPL's own schemes (usb, socket, ...).
void AddCharacterDeviceScheme();

}  // namespace rivarad::printer_app
