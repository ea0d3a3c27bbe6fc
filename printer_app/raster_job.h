#pragma once

// The raster callbacks of the drivers: PWG and Apple raster, JPEG and PNG, which PAPPL turns
// into 1-bit lines at one of the driver's resolutions, printed as bit-image graphics
// (bit_image.h). The bytes of the whole job are kept in a temporary file and then delivered,
// again from the start should the device drop them (job_delivery.h).

#include <pappl/pappl.h>

namespace rivarad::printer_app {

// Sets the raster callbacks, raster type and resolutions of a driver of the family.
void SetRasterDriver(pappl_pr_driver_data_t* data, bool epson);

}  // namespace rivarad::printer_app
