#include "office_app.h"

#include <com/sun/star/awt/SystemDependentXWindow.hpp>
#include <com/sun/star/awt/XSystemDependentWindowPeer.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XNamed.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XFrames.hpp>
#include <com/sun/star/frame/XFramesSupplier.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/lang/IndexOutOfBoundsException.hpp>
#include <com/sun/star/lang/SystemDependent.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/CellContentType.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/table/XTableCharts.hpp>
#include <com/sun/star/table/XTableChartsSupplier.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <rtl/process.h>
#include <rtl/tencinfo.h>
#include <rtl/textenc.h>
#include <osl/file.hxx>

#include <algorithm>
#include <stdexcept>
#include <type_traits>
#include <vector>

#include "office_interaction.h"
#include "office_lock.h"
#include "office_sheet.h"
#include "office_uno.h"
#include "unicode_text.h"
#include "user_text.h"
#include "window_manager.h"
#include "workbook_file.h"

namespace rivarad {

namespace {

namespace fs = std::filesystem;

// The office takes the bytes of a file's name as UTF-8: a text workbook whose name is in
// another code page (an old archive's CP1251, say) comes back as no spreadsheet at all. Such a
// file is loaded through a link of a UTF-8 name in a folder of this process's own, which goes
// once the load is done; the user's file and its name stay as they are.
class LoadedName {
  public:
    explicit LoadedName(const std::string& path) : path_(path) {
        if (IsValidUtf8(path) || !IsTextFileName(path)) {
            return;
        }
        std::string folder = (fs::temp_directory_path() / "rivarad-load.XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            return;
        }
        folder_ = folder;
        const std::string extension = fs::path(path).extension().string();
        const fs::path link =
            fs::path(folder_) / ("workbook" + (IsValidUtf8(extension) ? extension : ""));
        std::error_code error;
        fs::create_symlink(fs::absolute(fs::path(path)), link, error);
        if (!error) {
            path_ = link.string();
        }
    }
    ~LoadedName() {
        if (!folder_.empty()) {
            std::error_code error;
            fs::remove_all(folder_, error);
        }
    }
    LoadedName(const LoadedName&) = delete;
    LoadedName& operator=(const LoadedName&) = delete;

    // The name the office is given.
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::string folder_;
};

using namespace office;
using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Document = Reference<css::sheet::XSpreadsheetDocument>;

// An office with windows that this process started: its process and a connection kept open to
// it for as long as this process lives.
struct StartedWithWindows {
    pid_t pid = 0;
    Connection connection;
};

// The copies that prints load from files carry this mark, with the process and a number, in
// their load arguments ("DocumentTitle", which the office keeps with the document from the
// load on, and shows nowhere for a hidden one): whoever looks for the user's workbooks (the
// active one above all) passes them by, whichever Rivarad process loaded them.
constexpr char kCopyMark[] = "RivaradCopy_";

std::string NewCopyMark() {
    static int copies = 0;
    return kCopyMark + std::to_string(getpid()) + "_" + std::to_string(++copies);
}

// ofThisProcess: only a copy this process loaded counts.
bool IsCopy(const Reference<css::frame::XModel>& model, bool ofThisProcess = false) {
    if (!model.is()) {
        return false;
    }
    const std::string mark =
        ofThisProcess ? kCopyMark + std::to_string(getpid()) + "_" : std::string(kCopyMark);
    for (const auto& argument : model->getArgs()) {
        rtl::OUString title;
        if (argument.Name == "DocumentTitle" && (argument.Value >>= title)) {
            return Utf8(title).starts_with(mark);
        }
    }
    return false;
}

bool IsCopyDocument(const Reference<css::uno::XInterface>& document) {
    return IsCopy(Reference<css::frame::XModel>(document, UNO_QUERY));
}

// By pipe name. Never destroyed: a bridge disposed while the process exits, after the UNO
// runtime, crashes; EndOfficeStartedWithWindows lets go of the connections in time.
std::map<std::string, StartedWithWindows>& StartedOffices() {
    static auto* offices = new std::map<std::string, StartedWithWindows>;
    return *offices;
}

bool Unmodified(const Reference<css::util::XModifiable>& document) {
    return document.is() && !document->isModified();
}

// Turns a call that ran past the limit into the message that names the file and the step,
// ending the office first where Rivarad started it, and a connection that broke into one that
// names them too. Shared by the application object and the workbooks and sheets it gave, which
// may outlive it. Once an office failed so, the print is over: every later call of it (a
// cell-by-cell retry, the clean-up) gives the same message at once instead of waiting on that
// office a second time, until the next print chooses its workbook.
struct HungHandler {
    std::function<std::string(const std::string& step)> message;
    std::function<std::string(const std::string& step)> gone;
    std::optional<std::string> spent;
};

// Runs f; a call in it that got no answer fails with the handler's message for the step.
template <class F>
auto WatchingHang(const std::shared_ptr<HungHandler>& handler, const std::string& step, F&& f)
    -> decltype(f()) {
    if (handler->spent) {
        throw OfficeGone(*handler->spent);
    }
    try {
        return f();
    } catch (const OfficeHung& hung) {
        handler->spent = handler->message ? handler->message(step) : std::string(hung.what());
        throw OfficeHung(*handler->spent);
    } catch (const OfficeGone& gone) {
        handler->spent = handler->gone ? handler->gone(step) : std::string(gone.what());
        throw OfficeGone(*handler->spent);
    }
}

// What the reads of one printed workbook share: its document and name, and the failure that
// ended them once the user closed the workbook (or the office replaced it) under the read.
struct ReadWorkbook {
    Document document;
    std::string name;  // the file, or the title of a document that has none
    std::shared_ptr<HungHandler> handler;
    std::string step;
    std::optional<std::string> closed;
};

// Whether the document still answers as an open one.
bool DocumentAlive(const Document& document) {
    if (!document.is()) {
        return false;
    }
    try {
        Guarded([&] { Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getURL(); });
        return true;
    } catch (const OfficeGone&) {
        throw;
    } catch (const std::exception&) {
        return false;  // disposed: closed meanwhile
    }
}

// Runs f, a read of the workbook: a failure of a workbook that is no longer open ends the print
// with a message that says so; so does every read after it.
template <class F>
auto ReadingWorkbook(ReadWorkbook& read, F&& f) -> decltype(f()) {
    if (read.closed) {
        throw std::runtime_error(*read.closed);
    }
    return WatchingHang(read.handler, read.step, [&]() -> decltype(f()) {
        try {
            return f();
        } catch (const OfficeGone&) {
            throw;
        } catch (const std::runtime_error&) {
            if (DocumentAlive(read.document)) {
                throw;
            }
            read.closed = FormatText(Tr("OfficeApp", "The workbook %1 was closed during the print"),
                                     {read.name});
            throw std::runtime_error(*read.closed);
        }
    });
}

class WatchedRange : public Range {
  public:
    WatchedRange(std::unique_ptr<Range> range, std::shared_ptr<ReadWorkbook> read)
        : range_(std::move(range)), read_(std::move(read)) {}
    Value GetValue() override {
        return ReadingWorkbook(*read_, [&] { return range_->GetValue(); });
    }
    double Height() override {
        return ReadingWorkbook(*read_, [&] { return range_->Height(); });
    }

  private:
    std::unique_ptr<Range> range_;
    std::shared_ptr<ReadWorkbook> read_;
};

// A worksheet whose reads name the workbook when the office stops answering, ends, or the
// workbook is closed under them.
class WatchedWorksheet : public Worksheet {
  public:
    WatchedWorksheet(std::unique_ptr<Worksheet> sheet, std::shared_ptr<ReadWorkbook> read)
        : sheet_(std::move(sheet)), read_(std::move(read)) {}
    SheetSize Size() override {
        return ReadingWorkbook(*read_, [&] { return sheet_->Size(); });
    }
    std::unique_ptr<Range> GetRange(const std::string& a1Address) override {
        auto range = ReadingWorkbook(*read_, [&] { return sheet_->GetRange(a1Address); });
        return std::make_unique<WatchedRange>(std::move(range), read_);
    }
    CellBlock ReadBlock(int firstColumn, int lastColumn, int firstRow, int lastRow) override {
        return ReadingWorkbook(
            *read_, [&] { return sheet_->ReadBlock(firstColumn, lastColumn, firstRow, lastRow); });
    }
    // Forwarded too, or the print would fall back to ReadBlock and ask for every error's code.
    CellBlock ReadBlockToPrint(int firstColumn, int lastColumn, int firstRow,
                               int lastRow) override {
        return ReadingWorkbook(*read_, [&] {
            return sheet_->ReadBlockToPrint(firstColumn, lastColumn, firstRow, lastRow);
        });
    }
    // And so is the read into a block whose buffers the print reuses.
    void ReadBlockToPrintInto(CellBlock& block, int firstColumn, int lastColumn, int firstRow,
                              int lastRow) override {
        ReadingWorkbook(*read_, [&] {
            sheet_->ReadBlockToPrintInto(block, firstColumn, lastColumn, firstRow, lastRow);
        });
    }

  private:
    std::unique_ptr<Worksheet> sheet_;
    std::shared_ptr<ReadWorkbook> read_;
};

std::string ReadingRowsOf(const std::string& name) {
    return FormatText(Tr("OfficeApp", "while reading the rows of %1"), {name});
}

// A chart sheet of a workbook (an Excel chart sheet) is a sheet of the office that holds a chart
// and no cell: refused naming it, since its print would be a page of empty rows.
void RefuseChartSheet(const Reference<css::sheet::XSpreadsheet>& sheet) {
    Reference<css::table::XTableChartsSupplier> charts(sheet, UNO_QUERY);
    auto all = charts.is() ? charts->getCharts() : nullptr;
    if (!all.is() || !all->hasElements()) {
        return;
    }
    Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
    Reference<css::sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
    const css::table::CellRangeAddress end =
        Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress();
    const auto first = sheet->getCellByPosition(0, 0);
    if (end.EndColumn != 0 || end.EndRow != 0 || !first.is() ||
        first->getType() != css::table::CellContentType_EMPTY) {
        return;
    }
    const std::string name =
        Utf8(Reference<css::container::XNamed>(sheet, UNO_QUERY_THROW)->getName());
    throw std::runtime_error(FormatText(
        Tr("Office",
           "The active sheet \"%1\" is a chart, not a sheet of cells: make a sheet of cells "
           "active and print again"),
        {name}));
}

class OfficeWorkbook : public Workbook {
  public:
    OfficeWorkbook(Document document, std::string name, std::shared_ptr<HungHandler> handler,
                   bool closeAtEnd = false)
        : read_(std::make_shared<ReadWorkbook>()), closeAtEnd_(closeAtEnd) {
        read_->document = std::move(document);
        read_->name = std::move(name);
        read_->handler = std::move(handler);
        read_->step = ReadingRowsOf(read_->name);
        formats_ = ReadingWorkbook(*read_, [&] {
            return Guarded([&] { return std::make_shared<DocumentFormats>(read_->document); });
        });
    }
    ~OfficeWorkbook() override {
        if (!closeAtEnd_ || read_->handler->spent) {
            return;
        }
        try {
            Close();
        } catch (const std::exception&) {
            // Closed by the office already, or the office is gone with it.
        }
    }

    std::unique_ptr<Worksheet> ActiveSheet() override {
        auto sheet = ReadingWorkbook(*read_, [&] {
            return Guarded([&] {
                auto controller = Reference<css::frame::XModel>(read_->document, UNO_QUERY_THROW)
                                      ->getCurrentController();
                Reference<css::sheet::XSpreadsheetView> view(controller, UNO_QUERY);
                Reference<css::sheet::XSpreadsheet> sheet;
                if (view.is()) {
                    sheet = view->getActiveSheet();
                }
                if (!sheet.is()) {
                    throw std::runtime_error(Tr("Office", "Interface not supported"));
                }
                RefuseChartSheet(sheet);
                return MakeWorksheet(sheet, formats_);
            });
        });
        return std::make_unique<WatchedWorksheet>(std::move(sheet), read_);
    }

    // A copy this print loaded hidden is closed unless somebody started to change it (the user
    // through the extension's window, a macro): then it is theirs. Anything else is the user's
    // own workbook and stays as it is. Nothing is asked of an office that failed the print.
    void Close() override {
        if (!closeAtEnd_ || read_->handler->spent) {
            return;
        }
        closeAtEnd_ = false;
        WatchingHang(read_->handler, read_->step, [&] {
            Guarded([&] {
                Reference<css::util::XModifiable> modifiable(read_->document, UNO_QUERY);
                if (modifiable.is() && modifiable->isModified()) {
                    return;
                }
                Reference<css::util::XCloseable>(read_->document, UNO_QUERY_THROW)->close(true);
            });
        });
    }

  private:
    std::shared_ptr<ReadWorkbook> read_;
    std::shared_ptr<DocumentFormats> formats_;
    bool closeAtEnd_ = false;
};

// How long an office that stopped answering gets to end on SIGTERM before SIGKILL.
constexpr int kHungOfficeGraceSeconds = 5;

class OfficeApp : public SpreadsheetApp {
  public:
    // attachOnly: an office that answers on the pipe is used, none is ever started.
    explicit OfficeApp(OfficeOptions options, bool attachOnly = false)
        : options_(std::move(options)),
          attachOnly_(attachOnly),
          hung_(std::make_shared<HungHandler>()) {
        hung_->message = [this](const std::string& step) { return HungMessage(step); };
        hung_->gone = [this](const std::string& step) { return GoneMessage(step); };
    }
    ~OfficeApp() override {
        hung_->message = nullptr;
        hung_->gone = nullptr;
        try {
            Release();
        } catch (const std::exception&) {
            // Nothing to do about an office that is gone.
        }
    }

    void Connect() override {
        if (connection_.Connected()) {
            return;
        }
        headless_ = !CanShowWindows();
        SetCallLimit(std::chrono::seconds(options_.callLimitSeconds));
        if (attachOnly_) {
            auto running = TryConnect(options_.pipeName);
            if (!running) {
                throw std::runtime_error("no office answers on the pipe " + options_.pipeName);
            }
            Attach(std::move(*running));
            return;
        }
        pid_t known = 0;
        {
            OfficeStart start(options_);
            // Known before the office is asked anything: an office that does not answer the
            // connect is ended, or left, after what Rivarad knows of it.
            known = start.RecordedHeadless();
            // A headless office kept after a script's print shows no windows, whatever the
            // display says: its documents are loaded and closed as a headless office's.
            headless_ = headless_ || known != 0;
            if (known == 0) {
                known = StartedHereWithWindows();
            }
            try {
                ConnectOrStart(start, known);
                return;
            } catch (const OfficeHung&) {
                // Ended below, once the start lock is given up: ending takes it too.
            }
        }
        started_ = known;
        hung_->spent = HungMessage(ConnectingStep());
        throw OfficeHung(*hung_->spent);
    }

    // The file of the print being started, as the print command checks it before the office is
    // asked anything: the message of an office that does not answer the connect names it.
    void CheckWorkbookFile(const std::string& templatePath) override {
        SpreadsheetApp::CheckWorkbookFile(templatePath);
        connectingFor_ = templatePath;
    }

    // Until the printed workbook is chosen (ActiveWorkbook, AddWorkbook), the settings are kept
    // and given to its window then, so that a workbook made from a file leaves the windows of
    // the user's other workbooks alone; reads meanwhile look at the workbook last worked in.
    bool Visible() override {
        if (hung_->spent) {
            return pendingVisible_.value_or(visible_);
        }
        return Call([&]() -> bool {
            if (auto window = Window(); window.is()) {
                return window->isVisible() && !hiddenHere_;
            }
            if (pendingVisible_) {
                return *pendingVisible_;
            }
            auto candidate = CandidateWindow();
            return candidate.is() ? candidate->isVisible() : visible_;
        });
    }

    void SetVisible(bool visible) override {
        if (hung_->spent) {
            visible_ = visible;
            pendingVisible_ = visible;
            return;
        }
        Call([&] {
            visible_ = visible;
            if (auto window = Window(); window.is()) {
                Show(window, visible);
            } else {
                pendingVisible_ = visible;
            }
        });
    }

    ShowState WindowState() override {
        if (hung_->spent) {
            return pendingState_.value_or(windowState_);
        }
        return Call([&]() -> ShowState {
            if (auto window = Window(); window.is()) {
                return StateOf(window);
            }
            if (pendingState_) {
                return *pendingState_;
            }
            auto candidate = CandidateWindow();
            return candidate.is() ? StateOf(candidate) : windowState_;
        });
    }

    void SetWindowState(ShowState state) override {
        if (hung_->spent) {
            windowState_ = state;
            pendingState_ = state;
            return;
        }
        Call([&] {
            windowState_ = state;
            if (auto window = Window(); window.is()) {
                GiveState(window, state);
            } else {
                pendingState_ = state;
            }
        });
    }

    void SetScreenUpdating(bool on) override {
        if (hung_->spent) {
            return;  // nothing of that office is locked any more
        }
        Call([&] {
            if (on) {
                UnlockAll();
                return;
            }
            Reference<css::frame::XModel> model(PrintedDocument(), UNO_QUERY);
            if (model.is() && locked_.empty()) {
                model->lockControllers();
                locked_.push_back(model);
            }
        });
    }

    // Resolved once: the print reads this document to its end, whatever the user activates
    // meanwhile, and never a copy that a print (of this process or another) loaded.
    std::unique_ptr<Workbook> ActiveWorkbook() override {
        hung_->spent.reset();  // a new print: the office is asked again
        connectingFor_.clear();
        return Call([&]() -> std::unique_ptr<Workbook> {
            auto document = LastActiveDocument();
            Choose(document);
            if (!document.is()) {
                return nullptr;
            }
            return std::make_unique<OfficeWorkbook>(document, NameOf(document), hung_);
        });
    }

    // The document holds the values as the office loaded them, with the office's own settings
    // for recalculation on load: results stored in the file stay what the user sees there.
    std::unique_ptr<Workbook> AddWorkbook(const std::string& templatePath) override {
        hung_->spent.reset();  // a new print: the office is asked again
        Connect();
        connectingFor_.clear();
        const LoadedName loaded(templatePath);
        const auto url = FileUrl(loaded.Path());
        Reference<css::lang::XComponent> component;
        Reference<QuietInteraction> interaction(new QuietInteraction);
        Reference<WatchedProgress> progress(new WatchedProgress);
        // Several Rivarad processes loading into one office at once have been seen to get
        // each other's workbooks: their loads go one after the other.
        OfficeLoad loading(options_);
        const FileState before = FileStateOf(templatePath);
        std::vector<Document> openBefore;
        try {
            auto arguments = LoadArguments(templatePath);
            AddQuietLoad(arguments, interaction);
            AddWatchedProgress(arguments, progress);
            const sal_Int32 count = arguments.getLength();
            arguments.realloc(count + 1);
            arguments.getArray()[count].Name = "DocumentTitle";
            arguments.getArray()[count].Value <<= Ustr(NewCopyMark());
            component = Call(
                [&] {
                    try {
                        openBefore = OpenDocuments();
                        return Desktop()->loadComponentFromURL(url, "_blank", 0, arguments);
                    } catch (const css::lang::IllegalArgumentException&) {
                        // The office's type detection knows no format for the file.
                        throw std::runtime_error(Tr("Office", "not a spreadsheet file"));
                    }
                },
                FormatText(Tr("OfficeApp", "while loading %1"), {templatePath}));
        } catch (const OfficeDisposed&) {
            throw;
        } catch (const std::runtime_error& error) {
            throw std::runtime_error(LoadFailure(templatePath, *interaction, error.what()));
        }
        if (!SameFileState(before, FileStateOf(templatePath))) {
            CloseQuietly(component);
            throw std::runtime_error(FormatText(
                Tr("OfficeApp", "Cannot open %1: the file changed while it was being loaded"),
                {templatePath}));
        }
        Document document(component, UNO_QUERY);
        if (!document.is()) {
            CloseQuietly(component);
            throw std::runtime_error(
                LoadFailure(templatePath, *interaction, Tr("Office", "not a spreadsheet file")));
        }
        try {
            return Call([&] {
                CheckLoadedAnew(document, openBefore, templatePath);
                auto workbook =
                    std::make_unique<OfficeWorkbook>(document, templatePath, hung_, true);
                Choose(document, true);
                return workbook;
            });
        } catch (const std::exception&) {
            if (!hung_->spent) {
                CloseQuietly(component);
            }
            throw;
        }
    }

    // The title and the active sheet of the workbook ActiveWorkbook would give.
    ActiveBookName ActiveName() {
        return Call([&] {
            ActiveBookName name;
            auto document = LastActiveDocument();
            if (!document.is()) {
                return name;
            }
            Reference<css::frame::XTitle> title(document, UNO_QUERY);
            name.title = title.is() ? Utf8(title->getTitle()) : std::string();
            auto controller =
                Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getCurrentController();
            Reference<css::sheet::XSpreadsheetView> view(controller, UNO_QUERY);
            Reference<css::container::XNamed> sheet(view.is() ? view->getActiveSheet() : nullptr,
                                                    UNO_QUERY);
            name.sheet = sheet.is() ? Utf8(sheet->getName()) : std::string();
            return name;
        });
    }

    int WorkbookCount() override {
        if (hung_->spent) {
            return 0;  // none that the print could show again
        }
        return Call([&] {
            auto components = Checked(Desktop()->getComponents())->createEnumeration();
            int count = 0;
            while (components->hasMoreElements()) {
                Document document(components->nextElement(), UNO_QUERY);
                count += document.is() ? 1 : 0;
            }
            return count;
        });
    }

    bool Headless() override {
        if (hung_->spent) {
            return headless_;  // as the office was: the one that failed is not asked again
        }
        Connect();
        return headless_;
    }

    void Release() override {
        connectingFor_.clear();
        if (!connection_.Connected()) {
            return;
        }
        try {
            Guarded([&] { UnlockAll(); });
        } catch (const std::exception&) {
            // Locks on an office that is gone are gone with it.
        }
        ForgetOffice();
    }

  private:
    // Connects and runs f through Guarded; a connection that broke is dropped so that the
    // next operation connects afresh, and an office that stopped answering is ended where
    // Rivarad started it. step, when given, says what the call was doing ("while loading ...").
    template <class F>
    std::invoke_result_t<F> Call(F f, const std::string& step = {}) {
        if (hung_->spent) {
            throw OfficeGone(*hung_->spent);
        }
        Connect();
        try {
            return Guarded(f);
        } catch (const OfficeHung& hung) {
            hung_->spent =
                step.empty() ? WithOutcome(hung.what(), EndHungOffice()) : HungMessage(step);
            throw OfficeHung(*hung_->spent);
        } catch (const OfficeGone& gone) {
            hung_->spent = step.empty() ? std::string(gone.what()) : GoneMessage(step);
            ForgetOffice();
            throw OfficeGone(*hung_->spent);
        } catch (const OfficeDisposed&) {
            ForgetOffice();
            throw;
        }
    }

    // Attaches to the office on the pipe, else starts one (recorded under the start lock).
    void ConnectOrStart(OfficeStart& start, pid_t known) {
        if (auto running = TryConnect(options_.pipeName)) {
            Attach(std::move(*running));
            started_ = known;
            return;
        }
        const pid_t pid = SpawnOffice(options_, headless_);
        if (headless_) {
            start.RecordStartedHeadless(pid);
            RememberStartedHeadless(pid);
        }
        started_ = pid;
        Connection connection = WaitForOffice(options_, pid);
        if (!headless_) {
            StartedOffices()[options_.pipeName] = {pid, connection};
        }
        Attach(std::move(connection));
    }

    std::string ConnectingStep() const {
        if (connectingFor_.empty()) {
            return Tr("OfficeApp", "while connecting to print the active workbook");
        }
        return FormatText(Tr("OfficeApp", "while connecting to print %1"), {connectingFor_});
    }

    // Takes a connection whose desktop answers; nothing of it is kept otherwise, so that no
    // call ever meets a connection without its desktop.
    void Attach(Connection connection) {
        auto desktop = connection.Desktop();
        if (!desktop.is()) {
            throw OfficeGone(Tr("Office", "LibreOffice ended during the print"));
        }
        connection_ = std::move(connection);
        desktop_ = std::move(desktop);
    }

    // The office's desktop, checked: a connection dropped meanwhile has none.
    Reference<css::frame::XDesktop2> Desktop() const {
        if (!desktop_.is()) {
            throw OfficeGone(Tr("Office", "LibreOffice ended during the print"));
        }
        return desktop_;
    }

    template <class T>
    static Reference<T> Checked(Reference<T> reference) {
        if (!reference.is()) {
            throw OfficeDisposed(Tr("Office", "The workbook was closed"));
        }
        return reference;
    }

    // The message for a call that got no answer during the step; ends the office first.
    std::string HungMessage(const std::string& step) {
        const std::string seconds = std::to_string(CallLimit().count());
        return WithOutcome(
            FormatText(Tr("OfficeApp",
                          "LibreOffice stopped answering %1: a call got no answer within %2 s"),
                       {step, seconds}),
            EndHungOffice());
    }

    // The message for a connection that broke during the step: the office ended (or was
    // ended); one that Rivarad started is forgotten, so that the next print starts a new one.
    std::string GoneMessage(const std::string& step) {
        const pid_t pid = std::exchange(started_, 0);
        if (pid > 0 && !office::ChildRunning(pid)) {
            ForgetStartedHeadless(pid);
        }
        ForgetOffice();
        return FormatText(Tr("OfficeApp", "LibreOffice ended %1"), {step});
    }

    static std::string WithOutcome(const std::string& message, bool ended) {
        return message + ". " +
               (ended
                    ? Tr("OfficeApp", "Rivarad ended that office; the next print starts a new one")
                    : Tr("OfficeApp", "It was not started by Rivarad and is left running"));
    }

    // Drops the connection to an office that stopped answering and, when Rivarad started it,
    // ends it, so that the next print starts a fresh one instead of waiting on it again. An
    // office the user started is never ended. True when it was ended.
    bool EndHungOffice() {
        const pid_t pid = std::exchange(started_, 0);
        ForgetOffice();
        if (pid <= 0) {
            return false;
        }
        try {
            OfficeStart start(options_);
            start.ForgetRecorded(pid);
        } catch (const std::exception&) {
            // The record names a process that is gone once it is ended; the next last user
            // finds it gone.
        }
        office::EndHungOffice(pid, kHungOfficeGraceSeconds);
        ForgetStartedHeadless(pid);
        if (auto it = StartedOffices().find(options_.pipeName);
            it != StartedOffices().end() && it->second.pid == pid) {
            StartedOffices().erase(it);
        }
        return true;
    }

    // The office this process started with windows on the pipe, while it still listens there.
    pid_t StartedHereWithWindows() const {
        const auto it = StartedOffices().find(options_.pipeName);
        if (it == StartedOffices().end()) {
            return 0;
        }
        const std::string cmdline = ProcessFile(it->second.pid, "cmdline");
        const std::string accept = "--accept=pipe,name=" + options_.pipeName + ";urp;";
        return cmdline.find(std::string(1, '\0') + accept + '\0') != std::string::npos
                   ? it->second.pid
                   : 0;
    }

    // The file of a document, else its title ("Untitled 1").
    static std::string NameOf(const Document& document) {
        Reference<css::frame::XModel> model(document, UNO_QUERY);
        const rtl::OUString url = model.is() ? model->getURL() : rtl::OUString();
        rtl::OUString path;
        if (!url.isEmpty() &&
            osl::FileBase::getSystemPathFromFileURL(url, path) == osl::FileBase::E_None) {
            return Utf8(path);
        }
        Reference<css::frame::XTitle> title(document, UNO_QUERY);
        return title.is() ? Utf8(title->getTitle()) : Utf8(url);
    }

    // Drops the connection and everything held of that office, so that nothing of it (a lock,
    // the printed workbook, a setting waiting for its window) is given to the next one.
    void ForgetOffice() {
        printed_.clear();
        printedCopy_ = false;
        locked_.clear();
        pendingVisible_.reset();
        pendingState_.reset();
        minimizeWhenShown_ = false;
        hiddenHere_ = false;
        desktop_.clear();
        connection_.Close();
    }

    // What tells that a file was replaced or changed: its identity, size and modification
    // time. A file being written while the office reads it would print a torn mix of rows.
    struct FileState {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
    };

    static FileState FileStateOf(const std::string& path) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) {
            return {};
        }
        return {true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
    }

    static bool SameFileState(const FileState& a, const FileState& b) {
        return a.exists == b.exists && a.device == b.device && a.inode == b.inode &&
               a.size == b.size && a.modified.tv_sec == b.modified.tv_sec &&
               a.modified.tv_nsec == b.modified.tv_nsec;
    }

    // Closes what a load gave; an office that fails meanwhile changes nothing for the user.
    static void CloseQuietly(const Reference<css::lang::XComponent>& component) {
        Guarded([&] {
            if (Reference<css::util::XCloseable> closeable{component, UNO_QUERY}; closeable.is()) {
                closeable->close(true);
            }
        });
    }

    static std::string NamingFile(const std::string& path, const std::string& message) {
        if (message.find(path) != std::string::npos) {
            return message;
        }
        return CannotOpen(path, message);
    }

    // Why the office made no spreadsheet of the file: a password, which the office asked for
    // (and the handler refused) or which the file's bytes show to be needed when the office
    // failed without a word, else the office's own reason. A file encrypted with Excel's
    // built-in password is the office's to open: it asks for none when that password opens it.
    static std::string LoadFailure(const std::string& path, const QuietInteraction& interaction,
                                   const std::string& officeMessage) {
        if (interaction.PasswordAsked() || FileEncryption(path) == Encryption::Password) {
            return PasswordProtectedMessage(path);
        }
        return NamingFile(path, officeMessage);
    }

    // The file itself, read-only and hidden in whatever office prints it (the user's own too),
    // with no question ever put to the user (a password above all); a text file through the
    // office's text import, with the options its bytes call for. Nothing of the load is shown,
    // the user's windows keep the front and the focus, and the print closes the copy at its end:
    // no untitled workbook is left behind. Read-only, the file can no more be changed than
    // through a template, and the values come without the copy a template costs.
    css::uno::Sequence<css::beans::PropertyValue> LoadArguments(const std::string& path) const {
        auto arguments = Properties({{"ReadOnly", Any(true)}, {"Hidden", Any(true)}});
        if (IsTextFileName(path)) {
            const sal_Int32 count = arguments.getLength();
            arguments.realloc(count + 2);
            arguments.getArray()[count].Name = "FilterName";
            arguments.getArray()[count].Value <<= rtl::OUString("Text - txt - csv (StarCalc)");
            arguments.getArray()[count + 1].Name = "FilterOptions";
            arguments.getArray()[count + 1].Value <<= Ustr(TextImportOptions(path));
        }
        return arguments;
    }

    // The text filter's options: field separator, text delimiter ("), character set and the
    // first line to read, as the office's text import takes them.
    std::string TextImportOptions(const std::string& path) const {
        const TextFileFormat format = DetectTextFileFormat(path, options_.listSeparator);
        rtl_TextEncoding encoding = RTL_TEXTENCODING_UTF8;
        if (format.encoding == TextFileFormat::Encoding::Utf16) {
            encoding = RTL_TEXTENCODING_UNICODE;
        } else if (format.encoding == TextFileFormat::Encoding::Ansi) {
            encoding = rtl_getTextEncodingFromWindowsCodePage(
                static_cast<sal_uInt32>(options_.ansiCodePage));
        }
        return std::to_string(static_cast<unsigned char>(format.separator)) + ",34," +
               std::to_string(encoding) + ",1";
    }

    // The documents open in the office.
    std::vector<Document> OpenDocuments() {
        std::vector<Document> open;
        auto components = Checked(Desktop()->getComponents())->createEnumeration();
        while (components->hasMoreElements()) {
            if (Document document(components->nextElement(), UNO_QUERY); document.is()) {
                open.push_back(document);
            }
        }
        return open;
    }

    // The load made a workbook of its own: a document that was open before it is some other
    // print's (or the user's) workbook, never to be printed and closed in its place. The URL
    // tells nothing here: a template, or a file whose name does not say its format, comes back
    // as a new untitled workbook made from the file, whatever office reads it.
    static void CheckLoadedAnew(const Document& document, const std::vector<Document>& openBefore,
                                const std::string& path) {
        if (std::find(openBefore.begin(), openBefore.end(), document) != openBefore.end()) {
            throw std::runtime_error(
                NamingFile(path, Tr("Office", "LibreOffice gave another workbook")));
        }
    }

    static bool Alive(const Document& document) {
        if (!document.is()) {
            return false;
        }
        try {
            Reference<css::frame::XModel>(document, UNO_QUERY_THROW)->getURL();
            return true;
        } catch (const css::lang::DisposedException&) {
            return false;  // closed meanwhile
        }
    }

    static Reference<css::awt::XWindow2> WindowOf(const Reference<css::frame::XFrame>& frame) {
        if (!frame.is()) {
            return {};
        }
        return Reference<css::awt::XWindow2>(frame->getContainerWindow(), UNO_QUERY);
    }

    static Reference<css::frame::XFrame> FrameOf(const Document& document) {
        Reference<css::frame::XModel> model(document, UNO_QUERY);
        auto controller = model.is() ? model->getCurrentController() : nullptr;
        return controller.is() ? controller->getFrame() : nullptr;
    }

    // The X window of an office window; 0 when the office draws its windows otherwise.
    static std::uint32_t XWindowOf(const Reference<css::awt::XWindow2>& window) {
        Reference<css::awt::XSystemDependentWindowPeer> peer(window, UNO_QUERY);
        if (!peer.is()) {
            return 0;
        }
        sal_uInt8 processId[16];
        rtl_getGlobalProcessId(processId);
        const css::uno::Sequence<sal_Int8> id(reinterpret_cast<const sal_Int8*>(processId), 16);
        css::awt::SystemDependentXWindow x{};
        if (!(peer->getWindowHandle(id, css::lang::SystemDependent::SYSTEM_XWINDOW) >>= x)) {
            return 0;
        }
        return static_cast<std::uint32_t>(x.WindowHandle);
    }

    // Through the window manager where the office's window is an X window: the office's own
    // minimize and restore take a maximized window out of its maximized state, and the user
    // would get it back smaller, at another place.
    static void Minimize(const Reference<css::awt::XWindow2>& window, bool minimized) {
        Reference<css::awt::XTopWindow2> top(window, UNO_QUERY);
        if (!top.is()) {
            return;
        }
        if (const std::uint32_t x = XWindowOf(window); x != 0) {
            if (minimized ? MinimizeThroughWindowManager(x) : RestoreThroughWindowManager(x)) {
                return;
            }
        }
        top->setIsMinimized(minimized);
    }

    // The spreadsheets open in the office, each with its frame, in the order they were opened;
    // the copies that prints loaded are none of them.
    std::vector<std::pair<Document, Reference<css::frame::XFrame>>> OpenSpreadsheets() {
        std::vector<std::pair<Document, Reference<css::frame::XFrame>>> open;
        Reference<css::frame::XFramesSupplier> supplier(Desktop(), UNO_QUERY_THROW);
        auto frames = Checked(supplier->getFrames());
        // Other processes close their copies meanwhile: the list may shrink under the loop, and
        // a frame met may be disposed before it is asked.
        for (sal_Int32 i = 0, count = frames->getCount(); i < count; ++i) {
            try {
                Reference<css::frame::XFrame> frame(frames->getByIndex(i), UNO_QUERY);
                auto controller = frame.is() ? frame->getController() : nullptr;
                Document document(controller.is() ? controller->getModel() : nullptr, UNO_QUERY);
                if (document.is() && !IsCopyDocument(document)) {
                    open.emplace_back(document, frame);
                }
            } catch (const css::lang::IndexOutOfBoundsException&) {
                break;
            } catch (const css::lang::DisposedException&) {
                continue;
            }
        }
        return open;
    }

    // The spreadsheet the user last worked in: the current document when it is a spreadsheet.
    // Otherwise (a text document or the start center in front, or a headless office, which has
    // no current document) the office keeps no record of which window was active before, so the
    // most recently opened spreadsheet stands in for it, in a visible office the most recently
    // opened one whose window is shown and not minimized, if there is one.
    Document LastActiveDocument() {
        Document current(Desktop()->getCurrentComponent(), UNO_QUERY);
        if (current.is() && !IsCopyDocument(current)) {
            return current;
        }
        const auto open = OpenSpreadsheets();
        if (open.empty()) {
            return {};
        }
        if (!headless_) {
            for (auto it = open.rbegin(); it != open.rend(); ++it) {
                auto window = WindowOf(it->second);
                Reference<css::awt::XTopWindow2> top(window, UNO_QUERY);
                if (top.is() && window->isVisible() && !top->getIsMinimized()) {
                    return it->first;
                }
            }
        }
        return open.back().first;
    }

    // The workbook being printed: the one ActiveWorkbook or AddWorkbook gave last, before that
    // the one the user last worked in.
    Document PrintedDocument() {
        if (Alive(printed_)) {
            return printed_;
        }
        return LastActiveDocument();
    }

    // The window of the printed workbook's frame, which stands for the application window;
    // none before the workbook is chosen, and none in a headless office, whose windows must
    // never be shown.
    Reference<css::awt::XWindow2> Window() {
        if (headless_ || printedCopy_ || !Alive(printed_)) {
            return {};
        }
        return WindowOf(FrameOf(printed_));
    }

    // The window of the workbook the user last worked in, for reads before the choice.
    Reference<css::awt::XWindow2> CandidateWindow() {
        return headless_ ? nullptr : WindowOf(FrameOf(LastActiveDocument()));
    }

    // Makes document the printed workbook and gives its window the settings kept so far.
    // A copy the print loaded hidden keeps its window hidden: the settings stay with the
    // user's windows, none of which the print touches then.
    void Choose(const Document& document, bool copy = false) {
        printed_ = document;
        printedCopy_ = copy;
        auto window = Window();
        if (!window.is()) {
            return;
        }
        if (pendingVisible_) {
            Show(window, *pendingVisible_);
        }
        if (pendingState_) {
            GiveState(window, *pendingState_);
        }
        pendingVisible_.reset();
        pendingState_.reset();
    }

    // A window that the print hides stays on the screen until it is shown again, minimized: a
    // window taken off the screen comes back where the window manager puts a new one, in the
    // normal state, and the user's maximized or placed window would be lost.
    void Show(const Reference<css::awt::XWindow2>& window, bool visible) {
        if (!visible && window->isVisible()) {
            hiddenHere_ = true;
            return;
        }
        if (!visible || !hiddenHere_) {
            window->setVisible(visible);
        }
        hiddenHere_ = false;
        if (visible && minimizeWhenShown_) {
            Minimize(window, true);
            minimizeWhenShown_ = false;
        }
    }

    ShowState StateOf(const Reference<css::awt::XWindow2>& window) const {
        Reference<css::awt::XTopWindow2> top(window, UNO_QUERY);
        if (!window->isVisible() && minimizeWhenShown_) {
            return ShowState::Minimized;
        }
        return top.is() && top->getIsMinimized() ? ShowState::Minimized : ShowState::Normal;
    }

    void GiveState(const Reference<css::awt::XWindow2>& window, ShowState state) {
        // A hidden window is shown again in its normal state whatever it was told while hidden:
        // the state is kept and given once the window is shown.
        if (!window->isVisible()) {
            minimizeWhenShown_ = state == ShowState::Minimized;
            return;
        }
        minimizeWhenShown_ = false;
        Minimize(window, state == ShowState::Minimized);
    }

    void UnlockAll() {
        auto locked = std::move(locked_);
        locked_.clear();
        for (auto& model : locked) {
            try {
                model->unlockControllers();
            } catch (const css::lang::DisposedException&) {
                // Closed while locked.
            }
        }
    }

    OfficeOptions options_;
    bool attachOnly_ = false;
    std::shared_ptr<HungHandler> hung_;
    // The office of the connection when Rivarad started it (this process or another), else 0.
    pid_t started_ = 0;
    Connection connection_;
    // The print hid the printed window, which stays on the screen meanwhile (Show).
    bool hiddenHere_ = false;
    Reference<css::frame::XDesktop2> desktop_;
    bool headless_ = false;
    bool visible_ = false;
    ShowState windowState_ = ShowState::Normal;
    // The printed window was told to be minimized while hidden.
    bool minimizeWhenShown_ = false;
    Document printed_;
    bool printedCopy_ = false;   // printed_ is a copy this print loaded hidden
    std::string connectingFor_;  // the file of the print being started, if it is one
    std::optional<bool> pendingVisible_;
    std::optional<ShowState> pendingState_;
    std::vector<Reference<css::frame::XModel>> locked_;
};

}  // namespace

std::unique_ptr<SpreadsheetApp> CreateOfficeApp(const OfficeOptions& options) {
    return std::make_unique<OfficeApp>(options);
}

std::optional<ActiveBookName> ActiveWorkbookName(const OfficeOptions& options, int limitSeconds) {
    OfficeOptions asked = options;
    asked.callLimitSeconds = limitSeconds;
    const auto previousLimit = CallLimit();
    std::optional<ActiveBookName> name;
    try {
        OfficeApp app(asked, true);
        name = app.ActiveName();
        app.Release();
    } catch (const std::exception&) {
        // No office answers, or it did not answer in time: nothing is known of a workbook.
    }
    SetCallLimit(previousLimit);
    return name;
}

// Whether the office holds nothing but unmodified copies that this process's prints loaded: no
// workbook of the user's, and none that another Rivarad process is printing.
static bool HoldsOnlyOwnCopies(const StartedWithWindows& started) {
    return Guarded([&] {
        auto desktop = started.connection.Desktop();
        auto components = desktop.is() ? desktop->getComponents() : nullptr;
        if (!components.is()) {
            return false;
        }
        auto open = components->createEnumeration();
        while (open.is() && open->hasMoreElements()) {
            Reference<css::frame::XModel> model(open->nextElement(), UNO_QUERY);
            if (!IsCopy(model, true) ||
                !Unmodified(Reference<css::util::XModifiable>(model, UNO_QUERY))) {
                return false;
            }
        }
        return true;
    });
}

void EndOfficeStartedWithWindows() {
    auto offices = std::move(StartedOffices());
    StartedOffices().clear();
    for (auto& [pipeName, started] : offices) {
        bool end = false;
        try {
            end = office::ChildRunning(started.pid) && HoldsOnlyOwnCopies(started);
        } catch (const std::exception&) {
            // An office that cannot be asked is left as it is.
        }
        started.connection.Close();
        if (end) {
            office::TerminateOffice(pipeName, started.pid);
        }
    }
}

std::vector<pid_t> OfficesStartedWithWindows() {
    std::vector<pid_t> pids;
    for (const auto& [pipeName, started] : StartedOffices()) {
        pids.push_back(started.pid);
    }
    return pids;
}

}  // namespace rivarad
