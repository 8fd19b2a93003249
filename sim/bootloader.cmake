# SimulatedBootloader sources
