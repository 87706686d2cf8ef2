/*
 * Holds the one shell pointer, null until install() sets it and never deleted here.
 */
#include "UI/Platform/TqAppShell.h"

namespace {

TqAppShell*& installedAppShell() {
    static TqAppShell* shell = nullptr;
    return shell;
}

}  // namespace

TqAppShell* TqAppShell::installed() { return installedAppShell(); }

void TqAppShell::install(TqAppShell* shell) { installedAppShell() = shell; }
