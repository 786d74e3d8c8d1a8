# What `cmake --install` puts where, in the GNU layout: the programs, the desktop entry, the
# icons, the AppStream metadata, the man pages, the systemd user unit for the headless show,
# the card face and the documentation (the LAN API among it). Included from the root after
# every target exists.
include(GNUInstallDirs)

set(AMBERTIDE_APP_ID org.ambertide.Ambertide)
set(AMBERTIDE_ICON_SIZES 16 22 24 32 48 64 128 256)
# The card face and its licence are kept in the repository: nothing is downloaded to build.
set(AMBERTIDE_CARD_FONT_DIR ${PROJECT_SOURCE_DIR}/resources/fonts)

find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(GZIP_EXECUTABLE gzip REQUIRED)

# Everything an install copies, so a package build need not build the tests and benchmarks.
# A build without Qt has no card tool.
add_custom_target(ambertide_installed)
set(AMBERTIDE_PROGRAMS)
foreach(program IN ITEMS ambertide ambertide-resolume-sim ambertide-render)
    if(TARGET ${program})
        install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        add_dependencies(ambertide_installed ${program})
        list(APPEND AMBERTIDE_PROGRAMS ${program})
    endif()
endforeach()

set(resources ${PROJECT_SOURCE_DIR}/resources)
set(generated ${PROJECT_BINARY_DIR}/resources)
set(outputs)

# Icons: the SVG as drawn, and a PNG for each fixed size, made from it at build time.
set(icon_svg ${resources}/icons/${AMBERTIDE_APP_ID}.svg)
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN LISTS AMBERTIDE_ICON_SIZES)
    set(dir ${generated}/icons/${size}x${size})
    add_custom_command(OUTPUT ${dir}/${AMBERTIDE_APP_ID}.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${dir}/${AMBERTIDE_APP_ID}.png ${icon_svg}
        DEPENDS ${icon_svg}
        COMMENT "Drawing the ${size} px icon"
        VERBATIM)
    list(APPEND outputs ${dir}/${AMBERTIDE_APP_ID}.png)
    install(FILES ${dir}/${AMBERTIDE_APP_ID}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Man pages, compressed as Debian expects; -n keeps the archive free of names and dates.
foreach(page IN LISTS AMBERTIDE_PROGRAMS)
    add_custom_command(OUTPUT ${generated}/man/${page}.1.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/docs/man/${page}.1
                ${generated}/man/${page}.1
        COMMAND ${GZIP_EXECUTABLE} -9nf ${generated}/man/${page}.1
        DEPENDS ${PROJECT_SOURCE_DIR}/docs/man/${page}.1
        VERBATIM)
    list(APPEND outputs ${generated}/man/${page}.1.gz)
    install(FILES ${generated}/man/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The package's changelog, compressed the same way.
configure_file(${resources}/changelog.Debian.in ${generated}/changelog.Debian @ONLY)
add_custom_command(OUTPUT ${generated}/changelog.Debian.gz
    COMMAND ${GZIP_EXECUTABLE} -9nkf ${generated}/changelog.Debian
    DEPENDS ${generated}/changelog.Debian
    VERBATIM)
list(APPEND outputs ${generated}/changelog.Debian.gz)
add_custom_target(ambertide_desktop_files ALL DEPENDS ${outputs})
add_dependencies(ambertide_installed ambertide_desktop_files)

install(FILES ${resources}/${AMBERTIDE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${resources}/${AMBERTIDE_APP_ID}.metainfo.xml.in
    ${generated}/${AMBERTIDE_APP_ID}.metainfo.xml @ONLY)
install(FILES ${generated}/${AMBERTIDE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${resources}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME ambertide)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${resources}/copyright
    ${generated}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/docs/lan-api.yaml
    DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The unit names the program by its absolute path, so it is written at install time for the
# prefix in force then (`cmake --install --prefix`, or the package's /usr), not the configured one.
set(unit_template ${resources}/ambertide.service.in)
string(CONFIGURE [[
    set(AMBERTIDE_BINDIR [=[@CMAKE_INSTALL_BINDIR@]=])
    cmake_path(ABSOLUTE_PATH AMBERTIDE_BINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE)
    set(unit "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/lib/systemd/user/ambertide.service")
    message(STATUS "Installing: ${unit}")
    # 0644 whatever the checkout gave the template (an archive may give 0664).
    configure_file([=[@unit_template@]=] "${unit}" @ONLY
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit}")
]] unit_code @ONLY)
install(CODE "${unit_code}")

# The card face ships with the program, with its licence beside it.
install(FILES ${AMBERTIDE_CARD_FONT_DIR}/Anton_400Regular.ttf ${AMBERTIDE_CARD_FONT_DIR}/OFL.txt
    DESTINATION ${CMAKE_INSTALL_DATADIR}/ambertide/fonts)

# The window's catalogues, beside the card face.
get_property(catalogues GLOBAL PROPERTY AMBERTIDE_CATALOGUES)
if(catalogues)
    install(FILES ${catalogues} DESTINATION ${CMAKE_INSTALL_DATADIR}/ambertide/translations)
endif()
