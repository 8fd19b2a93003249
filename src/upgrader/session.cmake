# the upgrade workflow that the wizard shows and the command line runs
target_sources (zelmo_engine PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/UpgradeSession.cpp)
