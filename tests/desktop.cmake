# The desktop program: its desktop entry and metainfo, the Debian package and its maintainer
# scripts, the Calc extension in a windowed office under a private Xvfb, and the window's FILE.
set(desktop_tests ${CMAKE_CURRENT_LIST_DIR}/desktop)
find_program(RIVARAD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)

add_test(NAME desktop_entry_test
    COMMAND ${desktop_tests}/desktop_entry_test.sh ${RIVARAD_DESKTOP_FILE} ${RIVARAD_METAINFO_FILE})
add_test(NAME desktop_maintainer_scripts_test
    COMMAND ${desktop_tests}/maintainer_scripts_test.sh ${CMAKE_SOURCE_DIR}/packaging)
set_tests_properties(desktop_entry_test desktop_maintainer_scripts_test PROPERTIES
    LABELS desktop TIMEOUT 120)

# Builds the package with CPack from this tree (about 10 s with two headless prints).
add_test(NAME desktop_package_test
    COMMAND ${desktop_tests}/package_test.sh ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_LIST_DIR}/data)
set_tests_properties(desktop_package_test PROPERTIES LABELS "desktop;package;office" TIMEOUT 600)

# A windowed office under its own Xvfb + openbox (about 10 s).
add_test(NAME desktop_calc_extension_test
    COMMAND ${RIVARAD_SYSTEM_PYTHON} ${desktop_tests}/calc_extension_test.py ${CMAKE_BINARY_DIR})
set_tests_properties(desktop_calc_extension_test PROPERTIES
    LABELS "desktop;office;xvfb" TIMEOUT 600 ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1"
    RESOURCE_LOCK display)

# The maintainer scripts with the real unopkg --shared, in a private mount namespace (root only;
# skipped elsewhere).
add_test(NAME desktop_shared_extension_test
    COMMAND ${desktop_tests}/shared_extension_test.sh ${CMAKE_SOURCE_DIR}/packaging
        ${RIVARAD_EXTENSION})
set_tests_properties(desktop_shared_extension_test PROPERTIES
    LABELS "desktop;package;office" TIMEOUT 300 SKIP_RETURN_CODE 77)
