# The end-to-end print: a private headless office, a private cupsd and the rivarad-print tool.
# rivarad-print runs that start their own office use a private cupsd too. Offices that fail
# during a print: each test starts and ends an office of its own.
foreach(test report_end_to_end_test report_print_tool_test report_kept_office_test)
    rivarad_use_private_office(${test})
    rivarad_use_private_cupsd(${test})
    add_dependencies(${test} rivarad-print)
    target_compile_definitions(${test} PRIVATE RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
endforeach()
add_dependencies(report_end_to_end_test rivarad)
target_compile_definitions(report_end_to_end_test PRIVATE RIVARAD_EXE="$<TARGET_FILE:rivarad>")
rivarad_use_private_office(report_office_failure_test)
# Workbooks from every kind of file: a private headless office.
rivarad_use_private_office(report_office_load_test)
# Every failure of a print under a Russian and an English locale: rivarad-print on a private
# office and a private cupsd.
rivarad_use_private_office(report_messages_test)
rivarad_use_private_cupsd(report_messages_test)
add_dependencies(report_messages_test rivarad-print)
target_compile_definitions(report_messages_test PRIVATE
    RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
# rivarad-print in the printer's code page: runs that start their own office, no scheduler.
rivarad_use_private_office(report_code_page_print_test)
add_dependencies(report_code_page_print_test rivarad-print)
target_compile_definitions(report_code_page_print_test PRIVATE
    RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
