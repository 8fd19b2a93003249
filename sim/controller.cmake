# The simulated V-Larno
target_sources (zelmo_sim PRIVATE
    FootSwitches.cpp
    SimulatedController.cpp
    UpgradeModeRequest.cpp
    DefaultUpgradeDevice.cpp)
