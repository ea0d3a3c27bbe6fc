# The window tests share one set-up header; each runs its own Qt application offscreen.
file(GLOB app_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/app_*_test.cpp)
foreach(source ${app_tests})
    get_filename_component(name ${source} NAME_WE)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR})
    target_link_libraries(${name} PRIVATE Qt6::Test)
endforeach()
