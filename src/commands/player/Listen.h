#pragma once

#include <QString>

class Form1;

namespace commands {

/**
 * ".listen": posts the address listeners open to hear the stream; that there is no stream; or, while
 * the server refuses the stream, that it is not on the air and why.
 */
void Listen(Form1& form, const QString& argument);

} // namespace commands
