#include "text/NameOrder.h"

QString NameOrderKey(const QString& name)
{
  QString key = name.toCaseFolded();
  // The dot before the extension sorts first, so a name comes before the longer names it begins.
  key.replace(u'.', QChar(1));
  return key;
}
