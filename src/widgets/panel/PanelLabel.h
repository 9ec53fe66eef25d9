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
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  QString m_caption;
  QColor m_colour;
  bool m_centred = false;
  bool m_leftDown = false;
};
