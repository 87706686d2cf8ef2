#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tq {

// The face names of one group's word list, in list order: the UTF-8 text is
// split at every line feed, empty lines are skipped and so is a name that
// already occurred; every other character, a carriage return too, belongs
// to the name. A face's position in this list is its index (and the number
// of its picture), so the picture program and the face tables both read
// the list through here.
QStringList faceNamesFromText(const QByteArray& utf8);

// The code a message writes for a face name: the name in square brackets.
QString faceCode(const QString& name);

// The resource names of group `group`'s word list and of face `index`'s
// picture.
QString faceWordListResource(int group);
QString faceImageResource(int index);

}  // namespace tq
