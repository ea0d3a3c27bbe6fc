# The Debian package: cpack -G DEB (./dev package) makes rivarad_<version>_<arch>.deb in the
# build directory, installing under /usr. Dependencies: what dpkg-shlibdeps finds for the
# programs (Qt 6 widgets, CUPS, the UNO libraries), plus a LibreOffice Calc of either build and
# the office's Python bridge that the Calc extension runs on.
include(GNUInstallDirs)

set(package_dir ${CMAKE_CURRENT_LIST_DIR})
string(TIMESTAMP package_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${package_dir}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/packaging/changelog
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
    VERBATIM)
add_custom_target(rivarad_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rivarad)
# The programs find the UNO libraries through a run path into the office's program directory,
# where the UNO runtime needs them to find its type and service files.
# The printer application as a system service (systemctl enable --now rivarad-printer-app).
install(FILES ${package_dir}/rivarad-printer-app.service DESTINATION /lib/systemd/system)
# Its administrators' passwords are checked by PAM with this service.
install(FILES ${package_dir}/rivarad-printer-app.pam DESTINATION /etc/pam.d
    RENAME rivarad-printer-app)
install(FILES ${package_dir}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME rivarad)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rivarad)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Rudev <rivarad@rudev.ru>")
set(CPACK_PACKAGE_VENDOR Rudev)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print spreadsheet ranges on a dot-matrix printer as plain text")
set(CPACK_PACKAGE_DESCRIPTION
    "Rivarad prints a rectangle of the active sheet of a spreadsheet on a\n\
character (dot-matrix) printer as plain DOS text: fixed-width columns,\n\
numbers right-aligned and rounded per column, texts spilling into empty\n\
cells, separator and blank lines before chosen rows, hidden rows left out,\n\
converted to the OEM code page and sent to a CUPS printer as raw jobs.\n\
Each sheet number keeps a profile of layout settings: range, column\n\
widths, page length, printer codes and printer.\n\
.\n\
The package holds the window (rivarad), the command-line print\n\
(rivarad-print) and a LibreOffice Calc extension that adds the print to\n\
Calc's Tools menu.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libreoffice-calc | libreoffice-calc-nogui, python3-uno")
# avahi-daemon: the printer application's printers on DNS-SD (it runs without, discovery off).
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, avahi-daemon")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    "${package_dir}/postinst;${package_dir}/prerm;${package_dir}/conffiles")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
include(CPack)
