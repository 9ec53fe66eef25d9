#include "form/Announcements.h"

#include "form/Form1.h"
#include "form/Replies.h"
#include "interfaces/EventLoop.h"
#include "text/TimeText.h"

namespace {

/**
 * Opens the link to `homepage` in the link colour. The opening is written "< a", with a space, as
 * the room has always received it.
 */
QString LinkStart(const QString& homepage)
{
  return ReplyPrefix + QStringLiteral("< a href=\"") + homepage + QStringLiteral("\"><font color=\"#186090\">");
}

const QString kLinkEnd = QStringLiteral("</a>");

} // namespace

QString AnnouncementLine(const Form1& form, const QString& event)
{
  return LinkStart(form.homepage) + QStringLiteral("</u>") + kProgramName + QStringLiteral(" \u00B7 ") + event +
         QStringLiteral(" [") + ClockText(form.loop.TimeOfDay()) + u']' + kLinkEnd;
}

QString AdvertLinkLine(const QString& homepage) { return LinkStart(homepage) + homepage + kLinkEnd; }
