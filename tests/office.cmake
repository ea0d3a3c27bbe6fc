# Tests that need a real LibreOffice: a private headless office per test process (see
# tests/support/private_office.h). Other areas call rivarad_use_private_office(<target>) from
# their own tests/<area>.cmake for end-to-end tests.
function(rivarad_use_private_office target)
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/support/private_office.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/support)
    target_link_libraries(${target} PRIVATE rivarad_office)
endfunction()

file(GLOB office_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/office_*_test.cpp)
foreach(source ${office_tests})
    get_filename_component(name ${source} NAME_WE)
    rivarad_use_private_office(${name})
    # Each process starts its own office (about 2 s); RUN_SERIAL is not needed.
    set_tests_properties(${name} PROPERTIES LABELS "office")
endforeach()
