#pragma once

#include <QtCore/QString>

// What a search box tells its owner. Only the text change must be heard;
// the others do nothing unless the owner overrides them. Any of them may
// destroy the box (the box touches nothing of itself after a report that
// did).
class TqSearchTextFieldDelegate {
public:
    virtual ~TqSearchTextFieldDelegate() = default;

    // The box's whole text after a change, already cleaned (typed, pasted,
    // set through setStringValue, or emptied by the clear action).
    virtual void searchFieldTextChange(const QString& text) = 0;
    // The box became active: it took the focus, or a change arrived while
    // it was inactive (reported before that change).
    virtual void searchFieldFocus() {}
    // Editing ended because the focus went elsewhere (not by Tab); an empty
    // box has reported its empty text just before.
    virtual void searchFieldBlur() {}
    // Return or keypad Enter was released in the box.
    virtual void searchFieldDidEnter() {}
    // The box's field lost the keyboard focus, for whatever reason.
    virtual void searchFieldDidResign() {}
};
