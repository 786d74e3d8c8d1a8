# The Debian package, built by CPack from the install rules (scripts/package builds it).
# Depends come from the shared libraries the programs link; what the cards and the LAN only
# work better with is recommended.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ambertide)
set(CPACK_PACKAGE_VENDOR "The Ambertide developers")
set(CPACK_PACKAGE_CONTACT "The Ambertide developers <maintainers@ambertide.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "operator console that puts event messages on an LED wall and screen")
# Lines of at most 80 columns, as Debian's policy asks of a description.
set(CPACK_PACKAGE_DESCRIPTION
    "Ambertide turns guests' short messages, each with an optional photo, into
transparent cards for a very wide LED wall and a 4K screen, loads them into
Resolume Arena over its REST API, shows them on both surfaces at once, confirms
that they are live and clears them again after a set time. Messages come from
the operator window and from staff phones on the venue network, through a
PIN-protected HTTP API advertised by DNS-SD.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Advertising on the LAN needs the daemon; emoji and letters the card face lacks need the fonts;
# WebP photos need Qt's extra image plugins; the window on a Wayland desktop needs Qt's Wayland
# platform; Qt's own dialog texts in the operator's language need Qt's catalogues.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "avahi-daemon, fonts-noto-color-emoji, fonts-liberation2, \
fonts-dejavu-core, qt6-image-formats-plugins, qt6-wayland, qt6-translations-l10n")

include(CPack)
