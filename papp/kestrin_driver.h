#pragma once
// The PAPPL side of the Kestrin drivers: the driver list, the driver
// callback that describes a model, auto-adding by device ID, and the raster
// callbacks that print each job with the filter job (papp/kestrin_job.h).
#include <vector>

#include <pappl/pappl.h>

// The paper information file: $KESTRIN_PAPERINF, or the installed one.
const char* PaperInfoPath();

// One entry per model, for papplMainloop.
std::vector<pappl_pr_driver_t>& DriverList();

bool KestrinDriverCallback(pappl_system_t* system, const char* driverName, const char* deviceUri,
                           const char* deviceId, pappl_pr_driver_data_t* data, ipp_t** attrs,
                           void* context);
// Called for each new printer: its supplies.
void KestrinPrinterCreated(pappl_printer_t* printer, void* context);
const char* KestrinAutoAdd(const char* deviceInfo, const char* deviceUri, const char* deviceId,
                           void* context);

// Completed jobs: a clear message for a job PAPPL aborted before any page
// reached the driver.
void KestrinJobEvent(pappl_system_t* system, pappl_printer_t* printer, pappl_job_t* job,
                     pappl_event_t event, void* context);

// The raster interface, also used by the document filters of pdf_filter.cpp.
bool KestrinStartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
bool KestrinStartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                      unsigned page);
bool KestrinWriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                      unsigned y, const unsigned char* line);
bool KestrinEndPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device,
                    unsigned page);
bool KestrinEndJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);
// Serialises the jobs of the application and refuses to print a job a
// second time (PAPPL 1.3 can start one twice): false when the job was
// already started. The end-job callback or KestrinReleaseJob lets go.
bool KestrinBeginJob(pappl_job_t* job);
void KestrinReleaseJob();
