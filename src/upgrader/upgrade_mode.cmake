target_sources (zelmo_engine PRIVATE
    UpgradeModeMessage.cpp)
