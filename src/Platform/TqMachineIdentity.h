#pragma once

#include <string>

#include "Platform/TqExport.h"

// A stable identity of this computer for this application: an
// application-specific hash of /etc/machine-id, so the system's own id never
// leaves the machine. Where no machine id exists a random one is made once
// and kept in the application's data folder.
class TQ_EXPORT TqMachineIdentity {
public:
    // Upper-case UUID text, "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX".
    static std::string platformUUID();

    // The same derivation from a given machine id; for tests.
    static std::string uuidFromMachineId(const std::string& machineId);
};
