#pragma once

// The workbook and profile of the end-to-end print, and the jobs they give on the printer
// (tests/data/report_end_to_end.jobs): shared by the tests that print them through a real office.

#include <filesystem>
#include <string>
#include <vector>

#include "print_command.h"
#include "private_office.h"
#include "test_files.h"

namespace rivarad::end_to_end {

namespace fs = std::filesystem;
using testing::FixtureCell;

// The jobs of a print file's bytes: one per line with its CR LF, and each lone LF a job.
inline std::vector<std::string> JobsOf(const std::string& bytes) {
    std::vector<std::string> jobs;
    std::string job;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        job += bytes[i];
        if (bytes[i] == '\n') {
            jobs.push_back(job);
            job.clear();
        }
    }
    if (!job.empty()) {
        jobs.push_back(job);
    }
    return jobs;
}

inline std::vector<std::string> ExpectedJobs() {
    return JobsOf(testing::ReadAll(fs::path(RIVARAD_TEST_DATA) / "report_end_to_end.jobs"));
}

// Numbers, texts, a header row, a hidden row, Cyrillic, a text that spills, a formula.
inline testing::WorkbookFixture Fixture() {
    testing::WorkbookFixture book;
    book.sheets[0].cells = {
        FixtureCell::Text("A1", " Товар "),
        FixtureCell::Text("B1", "Кол-во"),
        FixtureCell::Text("A2", "Чай"),
        FixtureCell::Number("B2", 12),
        FixtureCell::Number("C2", 3.5),
        FixtureCell::Text("A3", "hidden"),
        FixtureCell::Number("B3", 1),
        FixtureCell::Number("C3", 2),
        FixtureCell::Text("A4", "Coffee beans, extra long"),
        FixtureCell::Number("C4", 1234.5678),
        FixtureCell::Text("A5", "Сахар"),
        FixtureCell::Number("B5", 0.5),
        FixtureCell::Number("C5", -2.25),
        FixtureCell::Text("A6", "Итого"),
        FixtureCell::Formula("B6", "=B2+B5"),
        FixtureCell::Text("C6", "n/a"),
    };
    book.sheets[0].hiddenRows = {3};
    return book;
}

inline PrintRequest Request(const fs::path& workbook) {
    PrintRequest request;
    request.range.startcol = "A";
    request.range.fincol = "C";
    request.range.startrow = 1;
    request.range.finrow = 6;
    request.range.tabstart = 2;
    request.lists = {{"10", "6", "9"}, {"2", "3", "6"}, {"6"}, {"0", "1", "2"}, {}};
    request.workbookPath = workbook.string();
    return request;
}

}  // namespace rivarad::end_to_end
