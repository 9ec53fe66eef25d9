#pragma once

class QObject;
class QString;
class QTextBrowser;
class QWidget;

namespace clientwindow {

/**
 * What assistive technologies read of the client window beyond what Qt gives its widgets: the
 * transcript is a read-only multi-line text (its text, caret, selection and the places of its
 * characters can be read; nothing offers to edit it), and each link in it is a child of it, a link
 * named by its text, whose press opens it as a click does. (The desktop's bridge of this toolkit
 * has no hypertext interface to offer them through: the links are there as objects of their own.)
 * Installs the factory that gives `transcript`
 * this interface; called before the transcript is first read by one, more calls do nothing.
 */
void InstallTranscriptAccessibility(QTextBrowser* transcript);

/**
 * Makes the window's announcer: a child of `window` that nobody sees, which assistive technologies
 * read as a notification. The window tells each new room line through it (Announce).
 */
QWidget* MakeAnnouncer(QWidget* window);

/**
 * Tells assistive technologies `text` once, as a notification of `announcer` that appears: the
 * keyboard focus stays where it is. Does nothing while no assistive technology listens.
 */
void Announce(QWidget* announcer, const QString& text);

/**
 * While it lives, assistive technologies hear nothing of `quiet`: its text changes and caret moves
 * are not passed on. The chat window holds one while another program writes into its input line.
 */
class QuietAccessibility {
public:
  explicit QuietAccessibility(QObject* quiet);
  ~QuietAccessibility();
  QuietAccessibility(const QuietAccessibility&) = delete;
  QuietAccessibility& operator=(const QuietAccessibility&) = delete;

private:
  QObject* m_outer;
};

} // namespace clientwindow
