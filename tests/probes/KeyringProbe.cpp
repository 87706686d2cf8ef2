// Remembers or reads back an account's password form through the
// application's settings, with the process's credential store (the Secret
// Service where one answers, else the 0600 file): run by the business tests
// inside a private session bus with a keyring of its own, or without a bus.
//   tq_keyring_probe store <mobile> <domain> <password form>
//   tq_keyring_probe expect <mobile> <domain> <password form>   (exit 0 when equal)
#include <cstdio>
#include <string>

#include "Business/TqCore.h"
#include "Business/TqGlobalSettingsBus.h"
#include "Platform/TqCredentialStore.h"
#include "Platform/TqUserDefaults.h"
#include "TqDB/TqPlatMgr.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s store|expect mobile domain password\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    TqCore core;
    TqGlobalSettingsBus settings(core.defaults(), core.platMgr(), TqCredentialStore::standard(),
                                 nullptr, {}, TqGlobalSettingsBus::defaultExtraInfoFile());
    if (mode == "store") {
        // What a remembering login writes: the flag beside the password.
        settings.setRememberPasswordForMobile(argv[2], true, argv[3]);
        settings.setPasswordForMobile(argv[2], std::string(argv[4]), argv[3]);
        core.defaults().synchronize();
        return 0;
    }
    if (mode == "expect") {
        const auto password = settings.passwordForMobile(argv[2], argv[3]);
        return password == std::string(argv[4]) ? 0 : 1;
    }
    return 2;
}
