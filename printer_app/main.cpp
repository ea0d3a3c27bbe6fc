// rivarad-printer-app: see printer_app.h.
#include "printer_app.h"

int main(int argc, char* argv[]) {
    return rivarad::printer_app::RunPrinterApp(argc, argv);
}
