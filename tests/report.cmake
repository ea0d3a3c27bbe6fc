# The end-to-end print: a private headless office, a private cupsd and the rivarad-print tool.
if(TARGET report_end_to_end_test)
    rivarad_use_private_office(report_end_to_end_test)
    rivarad_use_private_cupsd(report_end_to_end_test)
    if(TARGET rivarad-print)
        add_dependencies(report_end_to_end_test rivarad-print)
        target_compile_definitions(report_end_to_end_test PRIVATE
            RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
    endif()
    set_property(TEST report_end_to_end_test APPEND PROPERTY LABELS office)
endif()

# Offices that fail during a print: each test starts and ends an office of its own.
if(TARGET report_office_failure_test)
    rivarad_use_private_office(report_office_failure_test)
    set_property(TEST report_office_failure_test APPEND PROPERTY LABELS office)
endif()

# rivarad-print runs that start their own office, with a private cupsd.
if(TARGET report_print_tool_test)
    rivarad_use_private_office(report_print_tool_test)
    rivarad_use_private_cupsd(report_print_tool_test)
    if(TARGET rivarad-print)
        add_dependencies(report_print_tool_test rivarad-print)
        target_compile_definitions(report_print_tool_test PRIVATE
            RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
    endif()
    set_property(TEST report_print_tool_test APPEND PROPERTY LABELS office)
endif()
