# The desktop entry, metainfo, manual pages, bash completion and install rules, checked by the
# tools that read them. The .deb itself and lintian: make test-package (it needs a Release build).
# Linux only: the Windows package is the installer (WindowsInstaller.* tests).
if (WIN32)
    return()
endif()

foreach (check desktop-entry metainfo manual-pages bash-completion install)
    add_test (NAME Packaging.${check}
              COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/packaging/check-dist-files.sh ${check} ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
    set_tests_properties (Packaging.${check} PROPERTIES SKIP_RETURN_CODE 77)
endforeach()
