# Printer tests: a private cupsd with capture printers (tests/cupsd/private-cupsd), wrapped for
# C++ tests in tests/support/private_cupsd.h.
foreach(test printer_cups_test printer_cups_maxjobs_test printer_cups_stop_test
        printer_cups_silence_test)
    rivarad_use_private_cupsd(${test})
endforeach()
# The printer application's own test starts it, a capture printer and a private cupsd.
rivarad_use_private_cupsd(printerapp_server_test)
add_dependencies(printerapp_server_test rivarad-printer-app)
set_property(TEST printerapp_server_test APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
# Who may do what with the printer application, on the program itself.
add_dependencies(printerapp_access_test rivarad-printer-app)
# The printer application's jobs: a capture printer and ipptool, no cupsd.
add_dependencies(printerapp_jobs_test rivarad-printer-app)
# A PDF through a private cupsd's everywhere queue on the printer application.
rivarad_use_private_cupsd(printerapp_raster_cups_test)
add_dependencies(printerapp_raster_cups_test rivarad-printer-app)
# The code page of a queue on the printer application: the application, a private cupsd.
rivarad_use_private_cupsd(printer_code_page_test)
add_dependencies(printer_code_page_test rivarad-printer-app)
set_property(TEST printer_code_page_test APPEND PROPERTY ENVIRONMENT "LC_ALL=C")
