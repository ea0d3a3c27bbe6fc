#include "print_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "print_file.h"

namespace rivarad {
namespace {

// Events are handled at most this often while printing: enough to repaint, cheap enough not
// to slow the print.
constexpr qint64 kRepaintMilliseconds = 100;

}  // namespace

PrintProgressDialog::PrintProgressDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrintProgress"));
    setWindowTitle(QStringLiteral("Печать"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(Qt::ApplicationModal);
    if (parent != nullptr) {
        setFont(parent->font());  // a window does not take its parent's font by itself
    }
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ProgressText"));
    // Room for counts of seven digits from the start, so that the text is never cut and the
    // dialog does not grow while it is shown.
    text_->setText(ProgressText(9999999, 9999999));
    text_->setMinimumSize(text_->sizeHint());
    cancel_ = new QPushButton(QStringLiteral("Отмена"), this);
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
    Repaint(true);
    PrintProgress progress;
    progress.rowsLaidOut = [this](int rows) {
        rows_ = rows;
        Update();
        Repaint(false);
    };
    progress.jobsSent = [this](int jobs) {
        jobs_ = jobs;
        waitingLine_ = 0;
        Update();
        Repaint(false);
    };
    progress.queueFull = [this](int line, int total) {
        waitingLine_ = line;
        total_ = total;
        Update();
        Repaint(false);
    };
    progress.cancelled = [this] { return cancelled_; };
    return progress;
}

QString PrintProgressDialog::WorkbookText(int number, int count, const QString& name) {
    return tr("Workbook %1 of %2: %3").arg(number).arg(count).arg(name);
}

void PrintProgressDialog::MakeRoomForWorkbooks(const QStringList& names) {
    QSize room = text_->minimumSize();
    const int count = static_cast<int>(names.size());
    for (const QString& name : names) {
        text_->setText(WorkbookText(count, count, name) + QStringLiteral("\n") +
                       ProgressText(9999999, 9999999));
        room = room.expandedTo(text_->sizeHint());
    }
    text_->setMinimumSize(room);
    Update();
}

void PrintProgressDialog::StartWorkbook(int number, int count, const QString& name) {
    workbook_ = WorkbookText(number, count, name);
    rows_ = 0;
    jobs_ = 0;
    waitingLine_ = 0;
    Update();
    Repaint(true);
}

QString PrintProgressDialog::ProgressText(int rows, int jobs) {
    return QStringLiteral("Строк обработано: %1\nСтрок отправлено на принтер: %2")
        .arg(rows)
        .arg(jobs);
}

void PrintProgressDialog::Update() {
    QString text = ProgressText(rows_, jobs_);
    if (!workbook_.isEmpty()) {
        text = workbook_ + QStringLiteral("\n") + text;
    }
    if (waitingLine_ > 0) {
        text +=
            QStringLiteral("\n") + QString::fromStdString(QueueFullMessage(waitingLine_, total_));
    }
    text_->setText(text);
    // The line of a full queue and the workbook's name are longer than the counts, and the
    // name is a line more: the dialog grows to show them whole.
    if (isVisible() && (sizeHint().width() > width() || sizeHint().height() > height())) {
        adjustSize();
    }
}

void PrintProgressDialog::Repaint(bool force) {
    if (force || !sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= kRepaintMilliseconds) {
        // Input to the other windows is blocked by the modality; this dialog takes none.
        QCoreApplication::processEvents();
        sinceRepaint_.start();
    }
}

void PrintProgressDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void PrintProgressDialog::keyPressEvent(QKeyEvent* event) {
    event->ignore();
}

}  // namespace rivarad
