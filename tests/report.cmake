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
# Workbooks from every kind of file: a private headless office.
if(TARGET report_office_load_test)
    rivarad_use_private_office(report_office_load_test)
    set_property(TEST report_office_load_test APPEND PROPERTY LABELS office)
endif()
