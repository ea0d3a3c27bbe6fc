#pragma once

// A job's bytes to the device, every one of them or again from the start: a device that drops
// the connection in the middle of a job (it is switched off, its print server restarts) gets
// the whole job once it answers again, so that a job is never printed cut short. Meanwhile the
// printer says it is offline, and clients learn why nothing prints; that clears as soon as the
// device takes the job.

#include <pappl/pappl.h>

#include <functional>
#include <string_view>

namespace rivarad::printer_app {

// Writes bytes to the device; false once the device took no more.
using WriteBytes = std::function<bool(std::string_view)>;
// Writes the job's bytes from its start through write; false when the job cannot be made (the
// job's message then says why) or write said false.
using JobBytes = std::function<bool(const WriteBytes& write)>;

// Delivers the job: first through PAPPL's device, then, after the device dropped it, through a
// fresh connection to the printer's device URI, each time from the start, until it got there or
// the job is canceled. True when the device took all of it.
bool DeliverJob(pappl_job_t* job, pappl_device_t* device, const JobBytes& bytes);

}  // namespace rivarad::printer_app
