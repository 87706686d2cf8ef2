#pragma once

#include <QtCore/QString>

class QWebEngineProfile;

// The page engine's set-up for pages of ours.
namespace tq::web {

// Registers the "tq" scheme with the page engine, so that the bridge URL
// tq://__has_msg__ reaches a page's navigation check in every form (the
// location, a link, an iframe). Before the application object, once.
void registerSchemes();

// What the engine needs of a process that may show pages, before its
// application object: the schemes above, and one set of graphics contexts
// for the whole application (the engine starts later, at the first page,
// after the application object). Costs no engine start.
void prepareProcess();

// A profile made ready for pages of ours: the "tq" scheme's handler (which
// refuses every request: the bridge's navigations never load).
void prepareProfile(QWebEngineProfile* profile);

// The script that gives the main frame its window object "tqpc".
QString pcShimScript();

}  // namespace tq::web
