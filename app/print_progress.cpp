#include "print_progress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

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
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("ProgressText"));
    text_->setMinimumWidth(220);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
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
        Update();
        Repaint(false);
    };
    return progress;
}

void PrintProgressDialog::Update() {
    text_->setText(QStringLiteral("Строк обработано: %1\nСтрок отправлено на принтер: %2")
                       .arg(rows_)
                       .arg(jobs_));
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
