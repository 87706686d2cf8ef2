#pragma once

#include "TqDevClient.h"

// The end-to-end tests' client is the dev server's own blocking client.
using TqE2eClient = TqDevClient;
