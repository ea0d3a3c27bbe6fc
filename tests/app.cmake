# The window tests share one set-up header; each runs its own Qt application offscreen.
file(GLOB app_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app_*_test.cpp)
foreach(source ${app_tests})
    get_filename_component(name ${source} NAME_WE)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test)
endforeach()

# The real window program, started twice under a private X server.
target_compile_definitions(app_window_once_test PRIVATE RIVARAD_WINDOW_EXE="$<TARGET_FILE:rivarad>")
add_dependencies(app_window_once_test rivarad)
set_property(TEST app_window_once_test APPEND PROPERTY LABELS xvfb)
