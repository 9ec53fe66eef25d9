/*
 * Puts the prefixes before a text and passes it to ChatSend.
 */
#include "form/Replies.h"

#include "form/Bridge.h"

void Reply(const QString& text) { ChatSend(ReplyPrefix + text); }

void ErrorReply(const QString& text) { ChatSend(ReplyPrefix + ReplyError + text); }
