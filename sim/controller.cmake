# The simulated V-Larno
target_sources (zelmo_sim PRIVATE
    SimulatedController.cpp
    DefaultUpgradeDevice.cpp)
