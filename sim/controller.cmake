# SimulatedController sources
