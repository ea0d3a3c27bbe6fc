#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include <QDialog>
#include <QStringList>

#include "print_command.h"

class QLabel;
class QPushButton;

namespace rivarad {

// Shown while a print runs, so that a long print never looks frozen: the rows laid out and the
// jobs sent so far, and which line waits while the printer queue is full. The print runs on a
// thread of its own meanwhile, so that the windows keep answering however long one call into
// the office takes; the dialog is modal, so they take no input but its one button "Отмена" (or
// Esc), which ends the print between two lines.
//
// It comes to the front with the focus when it is shown (and again whenever the print asks for
// the front), so that Esc reaches it whatever the office did meanwhile.
class PrintProgressDialog : public QDialog {
    Q_OBJECT
  public:
    // What the dialog watches: a print counts the rows read and the lines sent of all there are
    // to send; a preview, titled "Просмотр", counts the rows read only.
    enum class Purpose { Print, Preview };

    explicit PrintProgressDialog(QWidget* parent, Purpose purpose = Purpose::Print);

    // The number of sheet rows the print reads, for the count of rows read.
    void SetRowsInRange(std::int64_t rows);
    // Watchers that update the dialog. They may be called on any thread and never throw into
    // the print; the dialog shows what they were told at its next turn of the event loop.
    PrintProgress Watchers();

    // Shows the dialog and runs work on a thread of its own, handing it the watchers; the event
    // loop runs until work has ended. A failure of work is thrown here, on the window's thread.
    void Run(const std::function<void(const PrintProgress&)>& work);

    // A function for the print's thread that runs call on the window's thread, at its next turn
    // of the event loop, and returns at once.
    std::function<void()> OnWindowThread(std::function<void()> call);

    // Before the dialog is shown, for a run of several workbooks: room for the line that names
    // each of them, so that the dialog keeps its size while it is shown.
    void MakeRoomForWorkbooks(const QStringList& names);
    // The next workbook of a run of several: named above the counts, which start again at 0.
    // May be called on the print's thread.
    void StartWorkbook(int number, int count, const QString& name);

    // Shown in front of the windows, active, the focus on "Отмена".
    void ComeToFront();

    int Rows() const { return rows_; }
    int Jobs() const { return jobs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QString ProgressText(int rows, int rowsInRange, int jobs, int jobsInPrint) const;
    // Asks for an Update at the next turn of the event loop, once for any number of changes.
    void Changed();
    static QString WorkbookText(int number, int count, const QString& name);
    void Update();

    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    std::atomic<int> rows_ = 0;
    std::atomic<int> rowsInRange_ = 0;
    std::atomic<int> jobs_ = 0;
    std::atomic<int> lines_ = 0;  // the lines in the print file so far, the start codes' first
    std::atomic<int> waitingLine_ = 0;  // the line that waits for room in a full queue, 0 when none
    std::atomic<int> total_ = 0;
    std::atomic<bool> cancelled_ = false;
    std::atomic<bool> updateAsked_ = false;
    QString workbook_;  // which workbook of a run of several is printed, empty for one
    Purpose purpose_;
};

}  // namespace rivarad
