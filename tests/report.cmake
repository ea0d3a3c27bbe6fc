# The end-to-end print: a private headless office, a private cupsd and the rivarad-print tool.
rivarad_use_private_office(report_end_to_end_test)
rivarad_use_private_cupsd(report_end_to_end_test)
add_dependencies(report_end_to_end_test rivarad-print)
target_compile_definitions(report_end_to_end_test PRIVATE
    RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
