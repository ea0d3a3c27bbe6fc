# The print in an office with windows: a private X server with a window manager (Xvfb, openbox,
# tests/support/private_display.h) and windowed private offices; the tests skip with a message
# where Xvfb is not installed.
# (Read after office.cmake, which defines rivarad_use_private_office: the files go by name.)
foreach(name report_desktop_test app_desktop_test)
    if(TARGET ${name})
        rivarad_use_private_office(${name})
        target_sources(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/support/private_display.cpp)
        set_property(TEST ${name} APPEND PROPERTY LABELS office)
    endif()
endforeach()
if(TARGET app_desktop_test)
    target_include_directories(app_desktop_test PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(app_desktop_test PRIVATE Qt6::Test)
endif()
