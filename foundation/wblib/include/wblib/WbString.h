#ifndef WBLIB_WBSTRING_H
#define WBLIB_WBSTRING_H

#include <QString>

// The text type of error messages ("function(): reason").
using WbString = QString;

#endif
