# What the controller sends: the matcher, the foot switches, the sent-configuration record,
# zelmo monitor and --json.
target_sources (zelmo_engine_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/MessageMatcherTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MessageLogTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SendHistoryTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FootSwitchTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MonitorCliTests.cpp
    ${CMAKE_CURRENT_LIST_DIR}/VerifyCliTests.cpp)

target_sources (zelmo_ui_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/LiveTestTests.cpp)
