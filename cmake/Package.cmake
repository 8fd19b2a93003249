# `make package`: a .deb by CPack, its dependencies computed by dpkg-shlibdeps, its version
# the project's.
set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME ${ZELMO_PACKAGE_NAME})
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR "Orvex Audio")
set (CPACK_PACKAGE_CONTACT "Orvex Audio <support@orvex-audio.example>")
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES ON)
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.orvex-audio.example/")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libX11, libcurl (libcurl.so.4) and libasound (libasound.so.2) are opened at run time, which
# dpkg-shlibdeps cannot see; the computed list is added to this.
set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libcurl4, libasound2")
set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "editor and firmware upgrader for the V-Larno MIDI controller")
# CPack puts the summary first and indents the lines; an empty line separates paragraphs.
set (CPACK_DEBIAN_PACKAGE_DESCRIPTION "The desktop editor of the V-Larno, an eight-button USB MIDI controller: set
the MIDI channel and the note, controller or program number of each button,
the mode, trigger mode and device status, and send the configuration to the
controller. A wizard upgrades the firmware of the maker's controllers.

The zelmo command does the same from scripts and without a desktop.")
include (CPack)
