#pragma once

class QTextBrowser;

namespace clientwindow {

/**
 * What assistive technologies read of the client window beyond what Qt gives its widgets: the
 * transcript is a read-only multi-line text (its text, caret, selection and the places of its
 * characters can be read; nothing offers to edit it). Installs the factory that gives `transcript`
 * this interface; called before the transcript is first read by one, more calls do nothing.
 */
void InstallTranscriptAccessibility(QTextBrowser* transcript);

} // namespace clientwindow
