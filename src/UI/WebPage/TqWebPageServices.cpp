/*
 * Answers text lookups with tq::uiText, converted to UTF-8.
 */
#include "UI/WebPage/TqWebPageServices.h"

#include "Controls/TqKit.h"

std::string TqWebPageServices::uiText(const char* key) { return tq::uiText(key).toStdString(); }
