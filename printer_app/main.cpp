// rivarad-printer-app: see printer_app.h.
#include <QCoreApplication>

#include "printer_app.h"
#include "user_language.h"

int main(int argc, char* argv[]) {
    // The application object carries the translations of the messages; it reads no options.
    QCoreApplication texts(argc, argv);
    rivarad::InstallTranslations();
    return rivarad::printer_app::RunPrinterApp(argc, argv);
}
