#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QStringList>

#include "print_command.h"

class QLabel;
class QPushButton;

namespace rivarad {

// Shown while a print runs, so that a long print never looks frozen: the rows laid out and the
// jobs sent so far, and which line waits while the printer queue is full. It is modal, so the
// windows take no input meanwhile; its one button "Отмена" ends the print between two lines.
class PrintProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PrintProgressDialog(QWidget* parent);

    // Watchers that update the dialog; they never throw into the print.
    PrintProgress Watchers();

    // Before the dialog is shown, for a run of several workbooks: room for the line that names
    // each of them, so that the dialog keeps its size while it is shown.
    void MakeRoomForWorkbooks(const QStringList& names);
    // The next workbook of a run of several: named above the counts, which start again at 0.
    void StartWorkbook(int number, int count, const QString& name);

    int Rows() const { return rows_; }
    int Jobs() const { return jobs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    static QString ProgressText(int rows, int jobs);
    static QString WorkbookText(int number, int count, const QString& name);
    void Update();
    void Repaint(bool force);

    QLabel* text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QElapsedTimer sinceRepaint_;
    int rows_ = 0;
    int jobs_ = 0;
    int waitingLine_ = 0;  // the line that waits for room in a full queue, 0 when none
    int total_ = 0;
    QString workbook_;  // which workbook of a run of several is printed, empty for one
    bool cancelled_ = false;
};

}  // namespace rivarad
