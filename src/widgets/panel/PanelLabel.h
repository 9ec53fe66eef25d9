#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

/**
 * A transparent label of the window: draws its caption over the face, "&" underlining the letter
 * after it, and reports what the mouse does on it, positions in twips within the label.
 */
class PanelLabel final : public QWidget {
  Q_OBJECT
public:
  explicit PanelLabel(QWidget* parent = nullptr);

  void SetCaption(const QString& caption);
  void SetColour(const QColor& colour);
  void SetCentred(bool centred);
  /**
   * Under a high-contrast theme the caption is drawn on a plain ground of its own, black behind a
   * light caption and white behind a dark one (4.5:1 or better), where it is otherwise drawn
   * straight onto the face.
   */
  void SetHighContrast(bool on);

  /** What the label is to assistive technologies: text (the default), a button, or a drag handle. */
  enum class Kind { Text, Button, Handle };
  /** A button can be reached with Tab (never by a click: a click leaves the focus where it was). */
  void SetKind(Kind kind);
  Kind GetKind() const { return m_kind; }

  /**
   * Does what a left click in the label's middle does: the press, the release and the click, as the
   * mouse would report them. Called for the keyboard and for assistive technologies' press action.
   */
  void Press();

  QString Caption() const { return m_caption; }
  QColor Colour() const { return m_colour; }

Q_SIGNALS:
  /** A button went down on the label (1 left, 2 right, 4 middle). */
  void pressed(int button, int x, int y);
  /** A button came up after a press on the label, wherever the pointer is now. */
  void released(int button, int x, int y);
  /** The left button came up over the label after going down on it. */
  void clicked();

protected:
  void paintEvent(QPaintEvent* event) override;
  /** Enter, Return and Space press a button that has the keyboard focus. */
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QString m_caption;
  QColor m_colour;
  bool m_centred = false;
  bool m_highContrast = false;
  Kind m_kind = Kind::Text;
  bool m_leftDown = false;
};
