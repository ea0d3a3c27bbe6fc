#include "office_app.h"

#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow2.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/IllegalArgumentException.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XSpreadsheetView.hpp>
#include <com/sun/star/util/XCloseable.hpp>

#include <rtl/tencinfo.h>
#include <rtl/textenc.h>

#include <stdexcept>
#include <type_traits>
#include <vector>

#include "office_interaction.h"
#include "office_sheet.h"
#include "office_uno.h"
#include "workbook_file.h"

namespace rivarad {

namespace {

using namespace office;
using css::uno::Any;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;
using Document = Reference<css::sheet::XSpreadsheetDocument>;

// Runs f, turning the office's exceptions into ours.
template <class F>
auto Guard(F f) {
    try {
        return f();
    } catch (const css::uno::Exception& error) {
        ThrowOfficeError(error);
    }
}

class OfficeWorkbook : public Workbook {
  public:
    explicit OfficeWorkbook(Document document)
        : document_(std::move(document)), formats_(std::make_shared<DocumentFormats>(document_)) {}

    std::unique_ptr<Worksheet> ActiveSheet() override {
        return Guard([&] {
            auto controller =
                Reference<css::frame::XModel>(document_, UNO_QUERY_THROW)->getCurrentController();
            Reference<css::sheet::XSpreadsheetView> view(controller, UNO_QUERY);
            Reference<css::sheet::XSpreadsheet> sheet;
            if (view.is()) {
                sheet = view->getActiveSheet();
            }
            if (!sheet.is()) {
                throw std::runtime_error("Interface not supported");
            }
            return MakeWorksheet(sheet, formats_);
        });
    }

    void Close() override {
        Guard([&] { Reference<css::util::XCloseable>(document_, UNO_QUERY_THROW)->close(true); });
    }

  private:
    Document document_;
    std::shared_ptr<DocumentFormats> formats_;
};

class OfficeApp : public SpreadsheetApp {
  public:
    explicit OfficeApp(OfficeOptions options) : options_(std::move(options)) {}
    ~OfficeApp() override {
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
        if (auto running = TryConnect(options_.pipeName)) {
            connection_ = std::move(*running);
        } else {
            const pid_t pid = SpawnOffice(options_, headless_);
            connection_ = WaitForOffice(options_, pid);
            if (headless_) {
                RememberStartedHeadless(pid, options_.pipeName);
            }
        }
        desktop_ = connection_.Desktop();
    }

    bool Visible() override {
        return Call([&] {
            auto window = Window();
            return window.is() ? window->isVisible() : visible_;
        });
    }

    void SetVisible(bool visible) override {
        Call([&] {
            visible_ = visible;
            if (auto window = Window(); window.is()) {
                window->setVisible(visible);
            }
        });
    }

    int WindowState() override {
        return Call([&] {
            Reference<css::awt::XTopWindow2> window(Window(), UNO_QUERY);
            if (!window.is()) {
                return windowState_;
            }
            return window->getIsMinimized() ? xlMinimized : xlNormal;
        });
    }

    void SetWindowState(int state) override {
        Call([&] {
            windowState_ = state;
            Reference<css::awt::XTopWindow2> window(Window(), UNO_QUERY);
            if (window.is()) {
                window->setIsMinimized(state == xlMinimized);
            }
        });
    }

    void SetScreenUpdating(bool on) override {
        Call([&] {
            if (on) {
                UnlockAll();
                return;
            }
            Reference<css::frame::XModel> model(ActiveDocument(), UNO_QUERY);
            if (model.is() && locked_.empty()) {
                model->lockControllers();
                locked_.push_back(model);
            }
        });
    }

    std::unique_ptr<Workbook> ActiveWorkbook() override {
        return Call([&]() -> std::unique_ptr<Workbook> {
            auto document = ActiveDocument();
            if (!document.is()) {
                return nullptr;
            }
            return std::make_unique<OfficeWorkbook>(document);
        });
    }

    // The document holds the values as the office loaded them, with the office's own settings
    // for recalculation on load: results stored in the file stay what the user sees there.
    std::unique_ptr<Workbook> AddWorkbook(const std::string& templatePath) override {
        Connect();
        const auto url = FileUrl(templatePath);
        Reference<css::lang::XComponent> component;
        try {
            component =
                desktop_->loadComponentFromURL(url, "_blank", 0, LoadArguments(templatePath));
        } catch (const css::lang::DisposedException& error) {
            connection_.Close();
            ThrowOfficeError(error);
        } catch (const css::lang::IllegalArgumentException&) {
            // The office's type detection knows no format for the file.
            throw std::runtime_error(LoadFailure(templatePath, "not a spreadsheet file"));
        } catch (const css::uno::Exception& error) {
            throw std::runtime_error(LoadFailure(templatePath, ErrorText(error)));
        }
        Document document(component, UNO_QUERY);
        if (!document.is()) {
            Guard([&] {
                if (Reference<css::util::XCloseable> closeable{component, UNO_QUERY};
                    closeable.is()) {
                    closeable->close(true);
                }
            });
            throw std::runtime_error(LoadFailure(templatePath, "not a spreadsheet file"));
        }
        madeDocument_ = document;
        return std::make_unique<OfficeWorkbook>(document);
    }

    int WorkbookCount() override {
        return Call([&] {
            auto components = desktop_->getComponents()->createEnumeration();
            int count = 0;
            while (components->hasMoreElements()) {
                Document document(components->nextElement(), UNO_QUERY);
                count += document.is() ? 1 : 0;
            }
            return count;
        });
    }

    bool Headless() override {
        Connect();
        return headless_;
    }

    void Release() override {
        if (!connection_.Connected()) {
            return;
        }
        try {
            UnlockAll();
        } catch (const css::uno::Exception&) {
            // Locks on an office that is gone are gone with it.
        }
        madeDocument_.clear();
        desktop_.clear();
        connection_.Close();
    }

  private:
    // Connects, runs f and turns the office's exceptions into ours; a connection that broke
    // is dropped so that the next operation connects afresh.
    template <class F>
    std::invoke_result_t<F> Call(F f) {
        Connect();
        try {
            return f();
        } catch (const css::lang::DisposedException& error) {
            madeDocument_.clear();
            locked_.clear();
            desktop_.clear();
            connection_.Close();
            ThrowOfficeError(error);
        } catch (const css::uno::Exception& error) {
            ThrowOfficeError(error);
        }
    }

    static std::string NamingFile(const std::string& path, const std::string& message) {
        if (message.find(path) != std::string::npos) {
            return message;
        }
        return CannotOpen(path, message);
    }

    // Why the office made no spreadsheet of the file. An encrypted file fails without a word
    // (no password is ever asked for): its bytes tell that a password protects it.
    static std::string LoadFailure(const std::string& path, const std::string& officeMessage) {
        if (FileEncryption(path) != Encryption::None) {
            return PasswordProtectedMessage(path);
        }
        return NamingFile(path, officeMessage);
    }

    // A new document made from the file as its template, with no question ever put to the user
    // (a password above all); a text file through the office's text import, with the options
    // its bytes call for. A headless office, where nobody sees the document and the print
    // closes it, reads the file itself, read-only: the same values without the copy that a
    // template costs (half as long again as the load itself for a large workbook), and the
    // file can no more be changed than through a template.
    css::uno::Sequence<css::beans::PropertyValue> LoadArguments(const std::string& path) const {
        auto arguments = Properties({{headless_ ? "ReadOnly" : "AsTemplate", Any(true)},
                                     {"Hidden", Any(headless_)},
                                     {"InteractionHandler", Any(MakeNoQuestionsHandler())}});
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

    // The office's current spreadsheet document; while every document is hidden the office has
    // none, and the one this tool made stands in for it.
    Document ActiveDocument() {
        Document current(desktop_->getCurrentComponent(), UNO_QUERY);
        if (current.is()) {
            return current;
        }
        if (madeDocument_.is()) {
            try {
                Reference<css::frame::XModel>(madeDocument_, UNO_QUERY_THROW)->getURL();
            } catch (const css::lang::DisposedException&) {
                madeDocument_.clear();  // closed meanwhile
            }
        }
        return madeDocument_;
    }

    // The window of the active document; none in a headless office, whose windows must never
    // be shown.
    Reference<css::awt::XWindow2> Window() {
        if (headless_) {
            return {};
        }
        Reference<css::frame::XModel> model(ActiveDocument(), UNO_QUERY);
        if (!model.is()) {
            return {};
        }
        auto controller = model->getCurrentController();
        if (!controller.is() || !controller->getFrame().is()) {
            return {};
        }
        return Reference<css::awt::XWindow2>(controller->getFrame()->getContainerWindow(),
                                             UNO_QUERY);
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
    Connection connection_;
    Reference<css::frame::XDesktop2> desktop_;
    bool headless_ = false;
    bool visible_ = false;
    int windowState_ = xlNormal;
    Document madeDocument_;
    std::vector<Reference<css::frame::XModel>> locked_;
};

}  // namespace

std::unique_ptr<SpreadsheetApp> CreateOfficeApp(const OfficeOptions& options) {
    return std::make_unique<OfficeApp>(options);
}

}  // namespace rivarad
