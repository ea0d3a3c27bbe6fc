# The window tests share one set-up header; each runs its own Qt application offscreen.
foreach(name app_main_window_test app_settings_dialog_test app_preview_test
        app_window_options_test)
    if(TARGET ${name})
        target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
        target_link_libraries(${name} PRIVATE Qt6::Test)
    endif()
endforeach()
