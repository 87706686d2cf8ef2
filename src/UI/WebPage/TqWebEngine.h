#pragma once

#include <QtCore/QString>

class QWebEngineProfile;

// The page engine's set-up for pages of ours.
namespace tq::web {

// Registers the "tq" scheme with the page engine, so that the bridge URL
// tq://__has_msg__ reaches a page's navigation check in every form (the
// location, a link, an iframe). Before the application object, once.
void registerSchemes();

// What the engine needs of a process before its first page, once the
// application object exists: the schemes above, and the one graphics
// context all page views share, made here when the application has none.
// Nothing of the engine is needed before the application object, so a
// program that may show pages later pays for no graphics context at its
// start. Main thread; again is harmless.
void prepareProcess();

// A profile made ready for pages of ours: the "tq" scheme's handler (which
// refuses every request: the bridge's navigations never load).
void prepareProfile(QWebEngineProfile* profile);

// The script that gives the main frame its window object "tqpc".
QString pcShimScript();

}  // namespace tq::web
