# The window tests share one set-up header; each runs its own Qt application offscreen.
file(GLOB window_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/window_*_test.cpp)
foreach(source ${window_tests})
    get_filename_component(name ${source} NAME_WE)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test)
endforeach()

# The real window program, started twice under a private X server.
target_compile_definitions(window_once_test PRIVATE RIVARAD_WINDOW_EXE="$<TARGET_FILE:rivarad>")
add_dependencies(window_once_test rivarad)
set_property(TEST window_once_test APPEND PROPERTY LABELS xvfb)

# The real window program started without a display and with a wrong command line.
target_compile_definitions(window_start_test PRIVATE RIVARAD_WINDOW_EXE="$<TARGET_FILE:rivarad>")
add_dependencies(window_start_test rivarad)
