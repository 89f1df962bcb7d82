#ifndef VOLMERGE_LASTERROR_H
#define VOLMERGE_LASTERROR_H

#include <QString>

// The library's one error text, shared by every KpVolmerge of the process.
// Setting and reading are serialised by a lock, so objects on several
// threads may report at once; the text read is whichever was set last.
void setLastError(const QString& text);
// An 8-bit (Latin-1) copy of the text, valid until the text next changes.
const char* lastErrorBytes();
// The text itself, copied under the lock.
QString lastErrorText();

#endif
