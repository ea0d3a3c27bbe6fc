/*
 * Plays a spreadsheet application on a shared State, so tests can set up workbooks and failures
 * beforehand and inspect the result afterwards. Most operations pass through Use, which logs the
 * call and connects on demand. Workbooks are handed out as thin handles over shared records, so
 * closing one handle shows in the active workbook and in the open count. After Release the next
 * such operation connects again.
 */
#include "memory_app.h"

#include "user_text.h"

#include <stdexcept>

namespace rivarad {

namespace {

class MemoryWorkbook : public Workbook {
  public:
    explicit MemoryWorkbook(std::shared_ptr<MemorySpreadsheetApp::Workbook> book)
        : book_(std::move(book)) {}

    std::unique_ptr<Worksheet> ActiveSheet() override {
        if (!book_->sheet) {
            throw std::runtime_error(Tr("Office", "Interface not supported"));
        }
        // Each call makes a new view, since the caller takes ownership of what it gets while the
        // sheet itself stays shared.
        return std::make_unique<SheetView>(book_->sheet);
    }

    void Close() override { book_->open = false; }

  private:
    // Hands out the shared sheet; the workbook keeps owning it.
    class SheetView : public Worksheet {
      public:
        explicit SheetView(std::shared_ptr<MemoryWorksheet> sheet) : sheet_(std::move(sheet)) {}
        std::unique_ptr<Range> GetRange(const std::string& a1) override {
            // Lookups are passed to the shared sheet, so its lookup counter covers the views made
            // on it.
            return sheet_->GetRange(a1);
        }
        CellBlock ReadBlock(int c1, int c2, int r1, int r2) override {
            return sheet_->ReadBlock(c1, c2, r1, r2);
        }
        CellBlock ReadBlockToPrint(int c1, int c2, int r1, int r2) override {
            return sheet_->ReadBlockToPrint(c1, c2, r1, r2);
        }
        SheetSize Size() override { return sheet_->Size(); }

      private:
        std::shared_ptr<MemoryWorksheet> sheet_;
    };

    std::shared_ptr<MemorySpreadsheetApp::Workbook> book_;
};

}  // namespace

// The list and active point to the same record, so a Close is seen through both. The earlier
// active workbook is not remembered: after the new one closes, ActiveWorkbook gives null even if
// older ones are open.
std::shared_ptr<MemorySpreadsheetApp::Workbook> MemorySpreadsheetApp::State::Open(
    std::shared_ptr<MemoryWorksheet> sheet) {
    auto book = std::make_shared<Workbook>(Workbook{std::move(sheet), true});
    workbooks.push_back(book);
    active = book;
    return book;
}

// Closed workbooks stay in the list and are skipped here: two opened and one closed give 1.
int MemorySpreadsheetApp::State::OpenCount() const {
    int count = 0;
    for (const auto& book : workbooks) {
        count += book->open ? 1 : 0;
    }
    return count;
}

// The call is logged before the connection it causes, so a first Visible() leaves "Visible",
// "Connect" and a second adds only "Visible". Setters change the state after this returns, so a
// failed connection leaves their value untouched.
void MemorySpreadsheetApp::Use(const std::string& call) {
    state_->calls.push_back(call);
    if (!state_->connected) {
        Connect();
    }
}

void MemorySpreadsheetApp::Connect() {
    state_->calls.push_back("Connect");
    ++state_->connects;
    // A failed attempt is already counted in connects and leaves connected false, so the next
    // operation tries again.
    if (!state_->connectFailure.empty()) {
        throw std::runtime_error(state_->connectFailure);
    }
    state_->connected = true;
}

bool MemorySpreadsheetApp::Visible() {
    Use("Visible");
    return state_->visible;
}

void MemorySpreadsheetApp::SetVisible(bool visible) {
    Use(visible ? "SetVisible(true)" : "SetVisible(false)");
    state_->visible = visible;
}

ShowState MemorySpreadsheetApp::WindowState() {
    Use("WindowState");
    return state_->windowState;
}

void MemorySpreadsheetApp::SetWindowState(ShowState windowState) {
    Use(windowState == ShowState::Minimized ? "SetWindowState(Minimized)"
                                            : "SetWindowState(Normal)");
    state_->windowState = windowState;
}

void MemorySpreadsheetApp::SetScreenUpdating(bool on) {
    Use(on ? "SetScreenUpdating(true)" : "SetScreenUpdating(false)");
    state_->screenUpdating = on;
}

std::unique_ptr<rivarad::Workbook> MemorySpreadsheetApp::ActiveWorkbook() {
    Use("ActiveWorkbook");
    if (!state_->active || !state_->active->open) {
        return nullptr;
    }
    return std::make_unique<MemoryWorkbook>(state_->active);
}

void MemorySpreadsheetApp::CheckWorkbookFile(const std::string& templatePath) {
    // Neither connects nor adds to calls, unlike the operations that go through Use.
    if (auto problem = state_->fileProblems.find(templatePath);
        problem != state_->fileProblems.end()) {
        throw std::runtime_error(problem->second);
    }
}

std::unique_ptr<rivarad::Workbook> MemorySpreadsheetApp::AddWorkbook(
    const std::string& templatePath) {
    Use("AddWorkbook(" + templatePath + ")");
    auto file = state_->files.find(templatePath);
    if (file == state_->files.end()) {
        throw std::runtime_error("Unsupported URL <file://" + templatePath +
                                 ">: \"type detection failed\"");
    }
    // Adding the same path twice gives two workbook records over one sheet, so a change to its
    // cells shows in both.
    return std::make_unique<MemoryWorkbook>(state_->Open(file->second));
}

int MemorySpreadsheetApp::WorkbookCount() {
    Use("WorkbookCount");
    return state_->OpenCount();
}

bool MemorySpreadsheetApp::Headless() {
    return state_->headless;
}

void MemorySpreadsheetApp::Release() {
    state_->calls.push_back("Release");
    ++state_->releases;
    state_->connected = false;
}

}  // namespace rivarad
