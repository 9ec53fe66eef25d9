#pragma once

#include <QString>

class Form1;

namespace commands {

/** ".listen": posts the address listeners open to hear the stream, or that there is no stream. */
void Listen(Form1& form, const QString& argument);

} // namespace commands
