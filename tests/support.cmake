# The scripted dialogs and the test firmware server serve both binaries.
foreach (tests IN ITEMS zelmo_engine_tests zelmo_ui_tests)
    target_sources (${tests} PRIVATE
        ${CMAKE_CURRENT_LIST_DIR}/support/ScriptedDialogs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/support/TestFirmwareServer.cpp)
endforeach()
