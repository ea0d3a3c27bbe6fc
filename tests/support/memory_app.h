#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "memory_sheet.h"
#include "spreadsheet.h"

namespace rivarad {

// A spreadsheet application held in memory: workbooks are worksheets registered by file path.
// Its state outlives the application objects made on it, so a test sees what a print left.
class MemorySpreadsheetApp : public SpreadsheetApp {
  public:
    struct Workbook {
        std::shared_ptr<MemoryWorksheet> sheet;  // null: the active sheet is no worksheet
        bool open = false;
    };
    struct State {
        std::map<std::string, std::shared_ptr<MemoryWorksheet>> files;  // template path -> sheet
        std::vector<std::shared_ptr<Workbook>> workbooks;               // every workbook made
        std::shared_ptr<Workbook> active;
        bool headless = false;
        bool visible = false;
        ShowState windowState = ShowState::Normal;
        bool screenUpdating = true;
        bool connected = false;
        std::string connectFailure;  // non-empty: Connect fails with this message
        std::map<std::string, std::string> fileProblems;  // template path -> the check's failure
        int connects = 0;
        int releases = 0;
        std::vector<std::string> calls;  // every operation in order, for tests of the sequence

        // Opens a workbook (as a user would have done) and makes it the active one.
        std::shared_ptr<Workbook> Open(std::shared_ptr<MemoryWorksheet> sheet);
        int OpenCount() const;
    };

    explicit MemorySpreadsheetApp(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void Connect() override;
    bool Visible() override;
    void SetVisible(bool visible) override;
    ShowState WindowState() override;
    void SetWindowState(ShowState state) override;
    void SetScreenUpdating(bool on) override;
    std::unique_ptr<rivarad::Workbook> ActiveWorkbook() override;
    // Fails as fileProblems says; the files of the state are not on disk.
    void CheckWorkbookFile(const std::string& templatePath) override;
    std::unique_ptr<rivarad::Workbook> AddWorkbook(const std::string& templatePath) override;
    int WorkbookCount() override;
    bool Headless() override;
    void Release() override;

    State& state() { return *state_; }

  private:
    void Use(const std::string& call);
    std::shared_ptr<State> state_;
};

}  // namespace rivarad
