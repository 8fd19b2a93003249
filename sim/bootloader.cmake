# The simulated controller's firmware-upgrade mode
target_sources (zelmo_sim PRIVATE
    SimulatedBootloader.cpp)
