# catalogue, firmware index, firmware acquisition
target_sources (zelmo_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProductCatalogue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SafeHttp.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirmwareIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirmwareAcquisition.cpp)

# The server's address is fixed at build time; only this source reads it, so changing it
# rebuilds one file. It must be https://, or http:// to this machine (tests, demo).
if (NOT ZELMO_FIRMWARE_SERVER_URL MATCHES "^https://[^/@ ]+(/.*)?$"
    AND NOT ZELMO_FIRMWARE_SERVER_URL MATCHES "^http://(127\\.[0-9]+\\.[0-9]+\\.[0-9]+|localhost|\\[::1\\])(:[0-9]+)?(/.*)?$")
    message (FATAL_ERROR "ZELMO_FIRMWARE_SERVER_URL must be https://..., or http:// to a loopback host: "
                         "'${ZELMO_FIRMWARE_SERVER_URL}'")
endif()

set_source_files_properties (${CMAKE_CURRENT_LIST_DIR}/FirmwareIndex.cpp
    TARGET_DIRECTORY zelmo_engine
    PROPERTIES COMPILE_DEFINITIONS "ZELMO_FIRMWARE_SERVER_URL=\"${ZELMO_FIRMWARE_SERVER_URL}\"")
