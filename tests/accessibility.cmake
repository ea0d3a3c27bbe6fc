# The windows read through AT-SPI as a screen reader reads them (window_accessibility_test): a
# private Xvfb with openbox, a private session bus with AT-SPI's bus launcher (at-spi2-core) and
# the walk of the windows in Python (python3-pyatspi, with the system's own python3). The test
# skips with a message where one of them is not installed.
find_program(RIVARAD_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
find_program(RIVARAD_ATSPI_BUS_LAUNCHER at-spi-bus-launcher
    PATHS /usr/libexec /usr/lib/at-spi2-core NO_DEFAULT_PATH)
if(NOT RIVARAD_ATSPI_BUS_LAUNCHER)
    set(RIVARAD_ATSPI_BUS_LAUNCHER "")
endif()
target_compile_definitions(window_accessibility_test PRIVATE
    RIVARAD_SYSTEM_PYTHON="${RIVARAD_SYSTEM_PYTHON}"
    RIVARAD_ATSPI_BUS_LAUNCHER="${RIVARAD_ATSPI_BUS_LAUNCHER}")
set_property(TEST window_accessibility_test APPEND PROPERTY LABELS xvfb)
set_property(TEST window_accessibility_test APPEND PROPERTY ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
