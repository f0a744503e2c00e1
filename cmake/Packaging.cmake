# The Debian package of the program (tools/package.sh builds it):
# `cpack -G DEB` in a build folder configured with CMAKE_INSTALL_PREFIX=/usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vyra)
set(CPACK_PACKAGE_VENDOR Torvix)
set(CPACK_PACKAGE_CONTACT "Torvix <support@torvix.example.com>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "meridian energy measurement and analysis")
set(CPACK_PACKAGE_DESCRIPTION
    "VYRA works with a USB meridian-energy measuring instrument: it measures skin\n"
    "conductance at the 24 source points of the twelve meridians, keeps subjects\n"
    "and measurements, and presents the analysis with indices, charts, advice,\n"
    "expert programs and a printed report. The user interface is Traditional\n"
    "Chinese. It includes vyra-cli, a command-line front end, and a simulated\n"
    "instrument for use without the device.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.torvix.example.com/")
# Libraries from the binaries; besides them the font, the Qt platform and
# database plugins, which are loaded at run time and so invisible to shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk, fonts-dejavu-core, fonts-dejavu-extra, qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-psql, libqt6svg6, qt6-translations-l10n")
# The server of a shared main database runs on one machine of the practice.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "postgresql-15")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${PROJECT_SOURCE_DIR}/data/desktop/postinst")
include(CPack)
