# Tests that need a real LibreOffice: a private headless office per test process (see
# tests/support/private_office.h).
file(GLOB office_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/office_*_test.cpp)
foreach(source ${office_tests})
    get_filename_component(name ${source} NAME_WE)
    # Each process starts its own office (about 2 s); RUN_SERIAL is not needed.
    set_tests_properties(${name} PROPERTIES LABELS "office")
endforeach()
