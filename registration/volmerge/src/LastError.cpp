#include "LastError.h"

#include <QByteArray>
#include <mutex>

namespace {

struct ErrorText {
  std::mutex lock;
  QString text;
  QByteArray bytes;
};

ErrorText& errorText() {
  static ErrorText instance;
  return instance;
}

}  // namespace

void setLastError(const QString& text) {
  ErrorText& e = errorText();
  QByteArray bytes = text.toLatin1();
  std::lock_guard<std::mutex> guard(e.lock);
  // The same text again keeps the bytes a caller may still hold.
  if (e.text == text && !e.bytes.isNull()) return;
  e.text = text;
  e.bytes.swap(bytes);
}

const char* lastErrorBytes() {
  ErrorText& e = errorText();
  std::lock_guard<std::mutex> guard(e.lock);
  return e.bytes.constData();
}

QString lastErrorText() {
  ErrorText& e = errorText();
  std::lock_guard<std::mutex> guard(e.lock);
  return e.text;
}
