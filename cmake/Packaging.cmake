# `cpack -G DEB` builds a Debian package of the programs, the daemon's unit and bus policy, the desktop entry,
# icons, metadata, copyright and changelog, installed under /usr whatever prefix the build was configured for.
# It depends on the shared libraries the programs link (dpkg-shlibdeps) and on the programs, fonts and plugins
# Tolvane runs or loads, which scripts/packages.txt marks with "# runtime". Its maintainer scripts
# (packaging/debian) reload systemd and the system bus after install and removal, and stop and disable the
# sensor daemon when the package is removed.
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages.txt _package_lines REGEX "#[ \t]*runtime")
set(_runtime_packages)
foreach(line IN LISTS _package_lines)
    if(line MATCHES "^[ \t]*([a-z0-9][a-z0-9.+-]*)[ \t]*#")
        list(APPEND _runtime_packages ${CMAKE_MATCH_1})
    endif()
endforeach()
list(JOIN _runtime_packages ", " TOLVANE_RUNTIME_DEPENDS)

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_CONTACT "${TOLVANE_SUPPORT_ADDRESS}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Everyday tools for your desktop, working locally")
set(CPACK_PACKAGE_DESCRIPTION
    "Tolvane gathers a video and audio downloader, PDF tools, an image converter,\nknock reactions, battery sounds and desktop controls in one window and a tray\nitem.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Tolvane Developers <${TOLVANE_SUPPORT_ADDRESS}>")
# The Debian revision; packaging/debian/changelog's newest entry names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${TOLVANE_PRODUCT_SITE}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${TOLVANE_RUNTIME_DEPENDS}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_COMPRESSION_TYPE gzip)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/postinst ${PROJECT_SOURCE_DIR}/packaging/debian/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/postrm)
# Maintainer scripts 0755, every other control file 0644, whatever their modes in the source tree.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_GENERATOR DEB)
include(CPack)
