/*
 * Builds a FOLLOWER and sets its bus configuration.
 */
#include "FOLLOWER.h"

Instrument *makeFOLLOWER() {
    FOLLOWER *inst = new FOLLOWER;
    inst->set_bus_config("FOLLOWER");
    return inst;
}
