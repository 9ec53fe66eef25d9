#pragma once

#include <QFocusFrame>
#include <QPointer>

#include <map>

/**
 * Shows which control of a window has the keyboard focus, whatever the desktop's style draws: a
 * ring two pixels wide, black outside and white inside. On any colour one of the two stands out
 * at 4.5:1 or better, so the ring shows at 3:1 at least against what it covers and against what
 * lies around it, on a light page, a dark theme and the panel's grey alike.
 *
 * The ring is a child of the window given, above the other children, and passes the mouse through.
 * Assistive technologies do not see it: a focus frame is no part of the window's contents to them.
 */
class FocusRing final : public QFocusFrame {
  Q_OBJECT
public:
  explicit FocusRing(QWidget* window);

  /**
   * Rings `control` whenever it has the focus. The ring lies along the edge of `around` (the
   * control itself when null), `outset` pixels outside it: 0 draws it just inside the edge, over
   * the control's own frame, which suits a control that may touch the window's edge.
   */
  void Watch(QWidget* control, QWidget* around = nullptr, int outset = 0);

  /** Rings every control of the window that Tab reaches now (a dialog's fields and buttons), each along its edge. */
  void WatchEveryControl();

  /** The control ringed now; null while no watched control has the focus. */
  QWidget* Ringed() const { return m_ringed; }

protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  struct Place {
    QPointer<QWidget> around;
    int outset = 0;
  };

  void Follow(QWidget* focused);
  void PlaceRing();

  std::map<const QWidget*, Place> m_watched;
  QPointer<QWidget> m_ringed;
};
