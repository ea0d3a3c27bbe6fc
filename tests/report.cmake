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

# The print in an office with windows: a private X server with a window manager (Xvfb, openbox)
# and windowed private offices; skipped with a message where Xvfb is not installed.
if(TARGET report_desktop_test)
    rivarad_use_private_office(report_desktop_test)
    target_sources(report_desktop_test PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/support/private_display.cpp)
    set_property(TEST report_desktop_test APPEND PROPERTY LABELS office)
endif()
