#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "print_command.h"

class QLabel;

namespace rivarad {

// Shown while a print runs, so that a long print never looks frozen: the rows laid out and the
// jobs sent so far. It is modal and has no buttons, so the windows take no input meanwhile;
// it only watches the print and changes nothing in it.
class PrintProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit PrintProgressDialog(QWidget* parent);

    // Watchers that update the dialog; they never throw into the print.
    PrintProgress Watchers();

    int Rows() const { return rows_; }
    int Jobs() const { return jobs_; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    static QString ProgressText(int rows, int jobs);
    void Update();
    void Repaint(bool force);

    QLabel* text_ = nullptr;
    QElapsedTimer sinceRepaint_;
    int rows_ = 0;
    int jobs_ = 0;
};

}  // namespace rivarad
