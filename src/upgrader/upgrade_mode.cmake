target_sources (zelmo_core PRIVATE
    UpgradeModeMessage.cpp)
