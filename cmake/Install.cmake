# What `make install` and the package put on a Linux system: the editor and the zelmo tool,
# the menu entry, icons, AppStream metainfo, manual pages and bash completion.
include (GNUInstallDirs)

set (ZELMO_APP_ID "example.orvex_audio.vlarno_zelmo")   # desktop entry, metainfo and icon name
set (ZELMO_PACKAGE_NAME "vlarno-zelmo")
set (ZELMO_DIST "${PROJECT_SOURCE_DIR}/packaging/linux")
set (ZELMO_DIST_OUT "${PROJECT_BINARY_DIR}/packaging")

install (TARGETS vlarno-zelmo zelmo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install (FILES ${ZELMO_DIST}/${ZELMO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

configure_file (${ZELMO_DIST}/${ZELMO_APP_ID}.metainfo.xml ${ZELMO_DIST_OUT}/${ZELMO_APP_ID}.metainfo.xml @ONLY)
install (FILES ${ZELMO_DIST_OUT}/${ZELMO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

foreach (size 16 22 24 32 48 64 128 256)
    install (FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/icons/${size}x${size}.png
             DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${ZELMO_APP_ID}.png)
endforeach()
install (FILES ${PROJECT_SOURCE_DIR}/src/ui/resources/icons/scalable.svg
         DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${ZELMO_APP_ID}.svg)

# The completion's and zelmo.1's lists come from the program's own tables (zelmo --list).
function (zelmo_from_tables file)
    add_custom_command (OUTPUT ${ZELMO_DIST_OUT}/${file}
        COMMAND ${CMAKE_COMMAND} -DZELMO=$<TARGET_FILE:zelmo> -DIN=${ZELMO_DIST}/${file} -DOUT=${ZELMO_DIST_OUT}/${file}
                -DPROJECT_VERSION=${PROJECT_VERSION} -DZELMO_RELEASE_DATE=${ZELMO_RELEASE_DATE}
                -P ${PROJECT_SOURCE_DIR}/cmake/FromTables.cmake
        DEPENDS zelmo ${ZELMO_DIST}/${file} ${PROJECT_SOURCE_DIR}/cmake/FromTables.cmake
        COMMENT "Filling ${file} from zelmo's tables")
endfunction()

zelmo_from_tables (zelmo.bash-completion)
install (FILES ${ZELMO_DIST_OUT}/zelmo.bash-completion
         DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME zelmo)

# Manual pages and the changelog, compressed as Debian wants them (-n: no time stamp inside).
find_program (ZELMO_GZIP gzip REQUIRED)
set (ZELMO_COMPRESSED)

zelmo_from_tables (zelmo.1)
configure_file (${ZELMO_DIST}/vlarno-zelmo.1 ${ZELMO_DIST_OUT}/vlarno-zelmo.1 @ONLY)
list (APPEND ZELMO_COMPRESSED zelmo.1 vlarno-zelmo.1)
configure_file (${ZELMO_DIST}/changelog ${ZELMO_DIST_OUT}/changelog @ONLY)
list (APPEND ZELMO_COMPRESSED changelog)

set (ZELMO_COMPRESSED_FILES)
foreach (file ${ZELMO_COMPRESSED})
    add_custom_command (OUTPUT ${ZELMO_DIST_OUT}/${file}.gz
        COMMAND ${ZELMO_GZIP} -9nkf ${ZELMO_DIST_OUT}/${file}
        DEPENDS ${ZELMO_DIST_OUT}/${file}
        COMMENT "Compressing ${file}")
    list (APPEND ZELMO_COMPRESSED_FILES ${ZELMO_DIST_OUT}/${file}.gz)
endforeach()
add_custom_target (zelmo_dist_files ALL DEPENDS ${ZELMO_COMPRESSED_FILES} ${ZELMO_DIST_OUT}/zelmo.bash-completion)

install (FILES ${ZELMO_DIST_OUT}/zelmo.1.gz ${ZELMO_DIST_OUT}/vlarno-zelmo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install (FILES ${ZELMO_DIST_OUT}/changelog.gz ${ZELMO_DIST}/copyright
         DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${ZELMO_PACKAGE_NAME})
