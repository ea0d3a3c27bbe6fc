#include "raster_job.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "bit_image.h"
#include "job_delivery.h"
#include "job_queue.h"

namespace rivarad::printer_app {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// What a raster job keeps between PAPPL's callbacks: the printer bytes so far, in a file.
struct RasterJob {
    bool epson = false;
    std::unique_ptr<JobTurn> turn;
    std::FILE* spool = nullptr;
    std::optional<BitImagePage> page;
    bool failed = false;
    // Apple raster comes in square dots at the density across (URF knows no other), which
    // PAPPL passes on as it is: its rows are mapped onto the head's rows.
    unsigned inputDpi = 0, outputDpi = 0;
    unsigned nextRow = 0;  // the next output row

    ~RasterJob() {
        if (spool != nullptr)
            std::fclose(spool);
    }
    bool Add(const std::string& bytes) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), spool) != bytes.size())
            failed = true;
        return !failed;
    }
};

bool Epson(pappl_job_t* job) {
    return std::strcmp(papplPrinterGetDriverName(papplJobGetPrinter(job)), "ibm-proprinter") != 0;
}

RasterJob* JobOf(pappl_job_t* job) {
    return static_cast<RasterJob*>(papplJobGetData(job));
}

bool Fail(pappl_job_t* job, const char* message) {
    papplJobSetMessage(job, "%s", message);
    if (RasterJob* raster = JobOf(job))
        raster->failed = true;
    return false;
}

BitImageMode ModeOf(pappl_job_t* job, pappl_pr_options_t* options) {
    return BitImageModeOf(Epson(job), static_cast<int>(options->header.HWResolution[0]),
                          static_cast<int>(options->header.HWResolution[1]));
}

bool StartJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
    auto raster = std::make_unique<RasterJob>();
    raster->epson = Epson(job);
    // PAPPL prints a streamed raster job in the client's thread, one from a file in a job
    // thread of its own (the only kind PAPPL may start twice).
    raster->turn = std::make_unique<JobTurn>(job, papplJobGetFilename(job) != nullptr);
    raster->spool = std::tmpfile();
    papplJobSetData(job, raster.release());
    if (JobOf(job)->spool == nullptr)
        return Fail(job, "No room for the job's graphics");
    try {
        return JobOf(job)->turn->duplicate() ||
               JobOf(job)->Add(BitImagePage::JobStart(ModeOf(job, options)));
    } catch (const std::exception& error) {
        return Fail(job, error.what());
    }
}

bool StartPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    RasterJob* raster = JobOf(job);
    if (raster == nullptr || raster->failed)
        return false;
    try {
        raster->page.emplace(ModeOf(job, options), options->header.cupsWidth);
        raster->outputDpi = options->header.HWResolution[1];
        raster->inputDpi = std::strcmp(papplJobGetFormat(job), "image/urf") == 0
                               ? options->header.HWResolution[0]
                               : raster->outputDpi;
        raster->nextRow = 0;
        // PAPPL passes as many rows as the page has at the header's density.
        options->header.cupsHeight =
            static_cast<unsigned>(static_cast<unsigned long>(options->header.cupsHeight) *
                                  raster->inputDpi / raster->outputDpi);
        return true;
    } catch (const std::exception& error) {
        return Fail(job, error.what());
    }
}

bool WriteLine(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned y,
               const unsigned char* line) {
    RasterJob* raster = JobOf(job);
    if (raster == nullptr || raster->failed || !raster->page)
        return false;
    if (raster->turn->duplicate())
        return true;
    try {
        const std::string_view row(reinterpret_cast<const char*>(line),
                                   options->header.cupsBytesPerLine);
        // Each output row takes the input row under it: input rows are dropped or repeated.
        bool ok = true;
        while (ok &&
               static_cast<unsigned long>(raster->nextRow) * raster->inputDpi / raster->outputDpi ==
                   y) {
            ok = raster->Add(raster->page->AddRow(row));
            ++raster->nextRow;
        }
        return ok;
    } catch (const std::exception& error) {
        return Fail(job, error.what());
    }
}

bool EndPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned) {
    RasterJob* raster = JobOf(job);
    if (raster == nullptr || raster->failed || !raster->page)
        return false;
    const bool ok = raster->turn->duplicate() || raster->Add(raster->page->End());
    raster->page.reset();
    return ok;
}

// Sends the spooled bytes, from the start on every try.
bool SendSpool(pappl_job_t* job, std::FILE* spool, const WriteBytes& write) {
    if (std::fflush(spool) != 0 || std::fseek(spool, 0, SEEK_SET) != 0)
        return Fail(job, "The job's graphics could not be read back");
    std::string buffer(kChunk, '\0');
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), spool);
        if (n == 0)
            return std::ferror(spool) == 0 ||
                   Fail(job, "The job's graphics could not be read back");
        if (!write(std::string_view(buffer.data(), n)))
            return false;
    }
}

bool EndJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    std::unique_ptr<RasterJob> raster(JobOf(job));
    papplJobSetData(job, nullptr);
    if (raster == nullptr)
        return false;
    if (raster->turn->duplicate())
        return raster->turn->result();
    const bool ok = !raster->failed && DeliverJob(job, device, [&](const WriteBytes& write) {
        return SendSpool(job, raster->spool, write);
    });
    raster->turn->SetResult(ok);
    return ok;
}

}  // namespace

void SetRasterDriver(pappl_pr_driver_data_t* data, bool epson) {
    data->rstartjob_cb = StartJob;
    data->rstartpage_cb = StartPage;
    data->rwriteline_cb = WriteLine;
    data->rendpage_cb = EndPage;
    data->rendjob_cb = EndJob;
    data->raster_types = PAPPL_PWG_RASTER_TYPE_BLACK_1 | PAPPL_PWG_RASTER_TYPE_SGRAY_8;
    data->force_raster_type = PAPPL_PWG_RASTER_TYPE_BLACK_1;
    // The densities of the bit-image commands, the usual one first (9-pin and 24-pin printers
    // and the Proprinter all have it).
    data->num_resolution = 0;
    const auto add = [&](int x, int y) {
        data->x_resolution[data->num_resolution] = x;
        data->y_resolution[data->num_resolution] = y;
        ++data->num_resolution;
    };
    add(60, 72);
    add(120, 72);
    if (epson)
        add(180, 180);
    data->x_default = 120;
    data->y_default = 72;
}

}  // namespace rivarad::printer_app
