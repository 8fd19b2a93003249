# `windows-installer`: the NSIS installer VLarnoZelmo-<version>-setup.exe in the build folder,
# and the test that installs it silently under Wine, runs it and uninstalls it.
find_program (ZELMO_MAKENSIS makensis)
set (ZELMO_INSTALLER "${CMAKE_BINARY_DIR}/VLarnoZelmo-${PROJECT_VERSION}-setup.exe")

if (ZELMO_MAKENSIS)
    add_custom_command (OUTPUT "${ZELMO_INSTALLER}"
        COMMAND "${ZELMO_MAKENSIS}" -V2 -NOCD
                "-DVERSION=${PROJECT_VERSION}"
                "-DOUTFILE=${ZELMO_INSTALLER}"
                "-DEDITOR_EXE=$<TARGET_FILE:vlarno-zelmo>"
                "-DCLI_EXE=$<TARGET_FILE:zelmo>"
                "-DICON=${PROJECT_SOURCE_DIR}/windows/zelmo.ico"
                "${PROJECT_SOURCE_DIR}/windows/installer.nsi"
        DEPENDS vlarno-zelmo zelmo "${PROJECT_SOURCE_DIR}/windows/installer.nsi" "${PROJECT_SOURCE_DIR}/windows/zelmo.ico"
        COMMENT "Building the installer ${ZELMO_INSTALLER}")
    add_custom_target (windows-installer DEPENDS "${ZELMO_INSTALLER}")
endif()

add_test (NAME WindowsInstaller.InstallsRunsAndUninstallsSilently
          COMMAND "${PROJECT_SOURCE_DIR}/windows/test-installer.sh" "${ZELMO_INSTALLER}" "$<TARGET_FILE:zelmo>"
                  "${PROJECT_VERSION}")
set_tests_properties (WindowsInstaller.InstallsRunsAndUninstallsSilently PROPERTIES
    RUN_SERIAL TRUE SKIP_RETURN_CODE 77 TIMEOUT 600)
