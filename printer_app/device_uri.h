#pragma once

// Which device URIs a printer of the printer application may print to. The application runs
// as a system service: a device URI that named any file would let whoever adds a printer
// write to that file with the service's rights. So only printers are devices: a USB printer
// (usb://...), a network printer (socket://host[:port]) and the character devices of the
// kernel's printer drivers (chardev:///dev/usb/lpN, chardev:///dev/lpN). Plain C++.

#include <string>
#include <string_view>

namespace rivarad::printer_app {

// Why the URI is no device a printer may use, for the one who tried; empty when it is one.
std::string DeviceUriRefusal(std::string_view uri);

// The driver for a printer whose IEEE 1284 device ID lists these command sets (its
// "COMMAND SET" or "CMD" value, comma-separated): "epson-escp" for ESC/P (ESC/P, ESCP, ESCP9,
// ESCP24), "ibm-proprinter" for the Proprinter (PPR, PROPRINTER, PRPXL24, IBMPRO); null for
// any other, inkjets among them (ESCPL2, ESCPR, ESCPR1).
const char* DriverForCommandSets(std::string_view commandSets);

}  // namespace rivarad::printer_app
