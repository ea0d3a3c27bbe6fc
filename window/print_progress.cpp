#include "print_progress.h"

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "print_file.h"

namespace rivarad {

PrintProgressDialog::PrintProgressDialog(QWidget* parent, Purpose purpose)
    : QDialog(parent), purpose_(purpose) {
    setObjectName(QStringLiteral("PrintProgress"));
    setWindowTitle(purpose == Purpose::Print
                       ? QCoreApplication::translate("PrintProgress", "Print")
                       : QCoreApplication::translate("PrintProgress", "Preview"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    if (parent != nullptr) {
        setFont(parent->font());  // a window does not take its parent's font by itself
    }
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ProgressText"));
    // Room for counts of seven digits from the start, so that the text is never cut and the
    // dialog does not grow while it is shown.
    text_->setText(ProgressText(9999999, 9999999, 9999999, 9999999));
    text_->setMinimumSize(text_->sizeHint());
    cancel_ = new QPushButton(QCoreApplication::translate("PrintProgress", "&Cancel"), this);
    cancel_->setObjectName(QStringLiteral("CancelPrint"));
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        cancel_->setEnabled(false);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(cancel_, 0, Qt::AlignHCenter);
    Update();
}

PrintProgress PrintProgressDialog::Watchers() {
    show();
    ComeToFront();
    PrintProgress progress;
    progress.rowsLaidOut = [this](int rows) {
        rows_ = rows;
        Changed();
    };
    progress.jobsSent = [this](int jobs) {
        jobs_ = jobs;
        waitingLine_ = 0;
        Changed();
    };
    progress.queueFull = [this](int line, int total) {
        total_ = total;
        waitingLine_ = line;
        Changed();
    };
    progress.cancelled = [this] { return cancelled_.load(); };
    // Every line of the print file is a job, and the paper feeds follow them.
    progress.lineWritten = [this](std::string_view) {
        ++lines_;
        Changed();
    };
    return progress;
}

void PrintProgressDialog::ComeToFront() {
    raise();
    activateWindow();
    cancel_->setFocus(Qt::ActiveWindowFocusReason);
}

void PrintProgressDialog::Run(const std::function<void(const PrintProgress&)>& work) {
    const PrintProgress progress = Watchers();
    QEventLoop loop;
    std::exception_ptr failure;
    // Posted from the print's thread: the loop ends at its next turn, however soon work ends.
    std::thread print([&] {
        try {
            work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the application quits: the print is asked to end, not waited
    // for without end.
    cancelled_ = true;
    print.join();
    Update();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

std::function<void()> PrintProgressDialog::OnWindowThread(std::function<void()> call) {
    return [this, call = std::move(call)] {
        QMetaObject::invokeMethod(this, call, Qt::QueuedConnection);
    };
}

QString PrintProgressDialog::WorkbookText(int number, int count, const QString& name) {
    return QCoreApplication::translate("PrintProgress", "Workbook %1 of %2: %3")
        .arg(number)
        .arg(count)
        .arg(name);
}

void PrintProgressDialog::MakeRoomForWorkbooks(const QStringList& names) {
    QSize room = text_->minimumSize();
    const int count = static_cast<int>(names.size());
    for (const QString& name : names) {
        text_->setText(WorkbookText(count, count, name) + QStringLiteral("\n") +
                       ProgressText(9999999, 9999999, 9999999, 9999999));
        room = room.expandedTo(text_->sizeHint());
    }
    text_->setMinimumSize(room);
    Update();
}

// On the print's thread, between two prints of a run: the counts start again at once, the
// workbook's line is set on the window's thread.
void PrintProgressDialog::StartWorkbook(int number, int count, const QString& name) {
    rows_ = 0;
    jobs_ = 0;
    lines_ = 0;
    waitingLine_ = 0;
    QMetaObject::invokeMethod(
        this,
        [this, text = WorkbookText(number, count, name)] {
            workbook_ = text;
            Update();
        },
        Qt::QueuedConnection);
}

// The sheet rows come from the office in large blocks: the count says how many of the range
// were read so far, which may be all of them at once. The lines to send are those laid out so
// far, all of them once the rows are read.
QString PrintProgressDialog::ProgressText(int rows, int rowsInRange, int jobs,
                                          int jobsInPrint) const {
    if (purpose_ == Purpose::Preview) {
        return QCoreApplication::translate("PrintProgress", "Sheet rows read: %1 of %2")
            .arg(rows)
            .arg(rowsInRange);
    }
    return QCoreApplication::translate("PrintProgress",
                                       "Sheet rows read: %1 of %2\nLines sent to the printer: "
                                       "%3 of %4")
        .arg(rows)
        .arg(rowsInRange)
        .arg(jobs)
        .arg(jobsInPrint);
}

void PrintProgressDialog::SetRowsInRange(std::int64_t rows) {
    rowsInRange_ = static_cast<int>(std::clamp<std::int64_t>(rows, 0, INT_MAX));
    Update();
}

void PrintProgressDialog::Changed() {
    if (!updateAsked_.exchange(true)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                updateAsked_ = false;
                Update();
            },
            Qt::QueuedConnection);
    }
}

void PrintProgressDialog::Update() {
    const int lines = lines_;
    QString text = ProgressText(rows_, rowsInRange_, jobs_, lines > 0 ? lines + kPaperFeedJobs : 0);
    if (!workbook_.isEmpty()) {
        text = workbook_ + QStringLiteral("\n") + text;
    }
    if (const int waiting = waitingLine_; waiting > 0) {
        text += QStringLiteral("\n") + QString::fromStdString(QueueFullMessage(waiting, total_));
    }
    text_->setText(text);
    // The line of a full queue and the workbook's name are longer than the counts, and the
    // name is a line more: the dialog grows to show them whole.
    if (isVisible() && (sizeHint().width() > width() || sizeHint().height() > height())) {
        adjustSize();
    }
}

// Closing the dialog (Alt+F4, the window manager) is "Отмена": the dialog stays until the print
// has ended, which is within a second however long the printer's server is silent.
void PrintProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (cancel_->isEnabled()) {
        cancel_->click();
    }
}

// Esc is the button "Отмена"; no other key does anything here.
void PrintProgressDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancel_->isEnabled()) {
            cancel_->click();
        }
        event->accept();
        return;
    }
    event->ignore();
}

}  // namespace rivarad
