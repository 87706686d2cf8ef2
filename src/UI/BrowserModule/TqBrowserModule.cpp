#include "UI/NSUIControl/TqBrowserModule.h"

#include "UI/WebPage/TqBrowserWindowController.h"
#include "UI/WebPage/TqWebEngine.h"

// The module holds the page engine's side of the web pages and takes
// everything else (the kit, the business layer, the chats) from the program
// that loads it, which exports what the module uses.
bool tqBrowserModuleInstall() {
    tq::web::prepareProcess();
    TqBrowserWindowController::installInApp();
    return true;
}
