# The print in an office with windows: a private X server with a window manager (Xvfb, openbox,
# tests/support/private_display.h) and windowed private offices; the tests skip with a message
# where Xvfb is not installed. Windowed offices start slowly on a busy machine: the tests that
# run one take turns (the lock "display", shared with the Calc extension's test).
# (Read after office.cmake, which defines rivarad_use_private_office: the files go by name.)
foreach(name report_desktop_test window_desktop_test)
    rivarad_use_private_office(${name})
    set_property(TEST ${name} APPEND PROPERTY LABELS office xvfb)
    set_property(TEST ${name} PROPERTY RESOURCE_LOCK display)
endforeach()
target_include_directories(window_desktop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(window_desktop_test PRIVATE Qt6::Test)
# rivarad-print into a pipe with an office it starts, headless and windowed.
rivarad_use_private_office(report_print_pipe_test)
set_property(TEST report_print_pipe_test PROPERTY RESOURCE_LOCK display)
add_dependencies(report_print_pipe_test rivarad-print)
target_compile_definitions(report_print_pipe_test PRIVATE
    RIVARAD_PRINT_EXE="$<TARGET_FILE:rivarad-print>")
