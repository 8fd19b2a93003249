# the upgrade workflow without a window
target_sources (zelmo_engine_tests PRIVATE
    UpgradeSessionTests.cpp)
