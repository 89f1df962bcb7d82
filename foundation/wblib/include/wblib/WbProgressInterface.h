#ifndef WBLIB_WBPROGRESSINTERFACE_H
#define WBLIB_WBPROGRESSINTERFACE_H

#include <QString>

#include "wblib/WbExport.h"

// The sink that long operations report to. Callers always hold it through a
// pointer that may be null (then nothing is reported).
class WBLIB_EXPORT WbProgressInterface {
 public:
  virtual ~WbProgressInterface();

  // A task begins with a text; endTask closes the innermost one.
  virtual void beginTask(const QString& text) = 0;
  virtual void endTask() = 0;
  // Fraction done, 0 to 1.
  virtual void setProgress(float fraction) = 0;
  // True once the user asked to stop, and from then on. With `poll` true the
  // sink may first look for a new request (its user interface, say).
  virtual bool isInterrupted(bool poll) = 0;
  virtual void setStatusText(const QString& text) = 0;
};

#endif
