#pragma once

class TqServiceManager;

// The one entry point of the service layers: makes the account and
// synchronisation services of the protocol layer and every service of the
// message, file-transfer, directory and workspace areas over the manager's
// transport, registers each under its name and adds the areas'
// notification classes and acknowledgements to the manager's dispatcher.
// The composition root (the business manager, a test, a tool) calls it once,
// before anything asks the manager for these services; the protocol layer
// itself never names them.
void tqRegisterServices(TqServiceManager& manager);
