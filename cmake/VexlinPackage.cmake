# The Debian package of the installed program (scripts/package.sh runs cpack on it):
# vexlin_VERSION-RELEASE_ARCH.deb, its library dependencies computed from the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlin)
set(CPACK_PACKAGE_VENDOR "Quorvane Systems")
set(CPACK_PACKAGE_CONTACT "Quorvane Systems <support@quorvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "test communication protocols by hand over TCP, TLS or a serial port")
set(CPACK_PACKAGE_DESCRIPTION
    "Vexlin opens one link at a time to a device or program under test, as a TCP
client (plain or over TLS), as a TCP server that accepts one caller, or over a
serial port. It sends test bytes loaded from a file, shows what was sent and
received as hex and ASCII side by side, compares the received bytes with an
expected-data file and records the raw traffic of each direction. vexlin check
repeats such an exchange without a window and ends with an exit status.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Loaded at run time, so the binary does not show them: the plugin that draws the icon and a
# fixed-pitch face for the data panes.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6svg6, fonts-dejavu-core | fonts-liberation")

include(CPack)
