# the upgrade wizard and its choosers
target_sources (zelmo_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ChooserLayout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/DeviceSelectComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirmwareSelectComponent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FirmwareUpgradeComponent.cpp)
