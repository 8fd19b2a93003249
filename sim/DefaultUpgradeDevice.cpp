/*
 * Uses a SimulatedBootloader with default-constructed faults as the device for upgrade mode.
 */
#include "SimulatedBootloader.h"
#include "SimulatedController.h"

namespace zelmo::sim
{
    SimulatedController::UpgradeDeviceFactory SimulatedController::makeDefaultUpgradeDeviceFactory()
    {
        return SimulatedBootloader::makeFactory ({});
    }
}
