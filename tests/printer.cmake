# Printer tests: a private cupsd with capture printers (tests/cupsd/private-cupsd), wrapped for
# C++ tests in tests/support/private_cupsd.h.
add_library(rivarad_test_cupsd STATIC ${CMAKE_CURRENT_LIST_DIR}/support/private_cupsd.cpp)
target_include_directories(rivarad_test_cupsd PUBLIC ${CMAKE_CURRENT_LIST_DIR}/support)
target_include_directories(rivarad_test_cupsd PRIVATE ${CUPS_INCLUDE_DIR})
target_link_libraries(rivarad_test_cupsd PUBLIC ${CUPS_LIBRARY})
target_compile_definitions(rivarad_test_cupsd PRIVATE
    RIVARAD_PRIVATE_CUPSD="${CMAKE_CURRENT_LIST_DIR}/cupsd/private-cupsd")

# Gives a test program the PrivateCupsd fixture and marks its test as one that runs a cupsd.
function(rivarad_use_private_cupsd target)
    target_link_libraries(${target} PRIVATE rivarad_test_cupsd)
    if(TEST ${target})
        set_property(TEST ${target} APPEND PROPERTY LABELS cupsd)
    endif()
endfunction()

foreach(test printer_cups_test printer_cups_maxjobs_test printer_cups_stop_test)
    if(TARGET ${test})
        rivarad_use_private_cupsd(${test})
    endif()
endforeach()
