// The pieces of the printer application that PAPPL calls: the "kestron_r42" driver, its raster
// callbacks, the PDF filter, the device scheme that writes through the platform, and the
// printer status read from the port component's status block.
#pragma once

#include <pappl/pappl.h>

#include <string>

namespace printerapp {

inline constexpr char kDriverName[] = "kestron_r42";
// The device scheme of ours: "r42:///OUTPUT/R42.PRN" is the file C:\OUTPUT\R42.PRN of the
// application's platform root; "?status=NAME" names the status block of the port component.
inline constexpr char kDeviceScheme[] = "r42";

struct Description;
// The installed description, read once (NULL with `error` when it cannot be read).
const Description *AppDescription(std::string &error);

// Fills the driver data and attributes of a printer from the installed device description.
bool DriverCallback(pappl_system_t *system, const char *driverName, const char *deviceUri,
                    const char *deviceId, pappl_pr_driver_data_t *data, ipp_t **attributes,
                    void *context);

// The raster callbacks: every page is drawn with StretchDIBits on a printer device context of
// the platform printer, whose port hands the driver's bytes to the PAPPL device.
bool StartRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);
bool StartRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                     unsigned page);
bool WriteRasterLine(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                     unsigned y, const unsigned char *line);
bool EndRasterPage(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device,
                   unsigned page);
bool EndRasterJob(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);
// A job already in the printer's own language, sent as it is.
bool PrintRawFile(pappl_job_t *job, pappl_pr_options_t *options, pappl_device_t *device);

// Renders the pages of a PDF job into the raster callbacks.
bool PrintPdf(pappl_job_t *job, pappl_device_t *device, void *context);

// Registers the "r42" device scheme.
void AddPlatformDeviceScheme();

// Reads the printer's state from the port component's status block (when its device names
// one) into printer-state-reasons and printer-supply.
bool UpdatePrinterStatus(pappl_printer_t *printer);

}  // namespace printerapp
