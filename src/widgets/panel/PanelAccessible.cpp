#include "widgets/panel/PanelAccessible.h"

#include "widgets/panel/Panel.h"
#include "widgets/panel/PanelLabel.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QListWidget>
#include <QPointer>

#include <vector>

namespace {

/** Whether `widget` is hidden, or placed where its parent does not show it. */
bool NotShown(const QWidget* widget)
{
  if (!widget->isVisible())
    return true;
  const QWidget* parent = widget->parentWidget();
  return parent != nullptr && !parent->rect().intersects(widget->geometry());
}

/** A caption as read: the "&" that underlines the next letter is no part of it. */
QString Readable(const QString& caption)
{
  QString text;
  for (qsizetype i = 0; i < caption.size(); ++i) {
    if (caption[i] == u'&' && i + 1 < caption.size())
      ++i;
    text += caption[i];
  }
  return text;
}

/** The panel's window: a panel named as the program, described by the view it shows. */
class PanelWindowInterface final : public QAccessibleWidget {
public:
  explicit PanelWindowInterface(QWidget* panel) : QAccessibleWidget(panel, QAccessible::Pane) {}

  QString text(QAccessible::Text t) const override
  {
    if (t == QAccessible::Name)
      return widget()->windowTitle();
    if (t == QAccessible::Description)
      if (const auto* title = widget()->findChild<PanelLabel*>(QStringLiteral("Label1")))
        return Readable(title->Caption());
    return QAccessibleWidget::text(t);
  }
};

/** A label: a push button with a press action, a drag handle, or text. */
class PanelLabelInterface final : public QAccessibleWidget {
public:
  explicit PanelLabelInterface(PanelLabel* label) : QAccessibleWidget(label, RoleOf(label->GetKind()))
  {
    if (label->GetKind() == PanelLabel::Kind::Button)
      addControllingSignal(QStringLiteral("clicked()"));
  }

  QString text(QAccessible::Text t) const override
  {
    if (t == QAccessible::Name) {
      const QString name = widget()->accessibleName();
      return name.isEmpty() ? Readable(Label()->Caption()) : name;
    }
    if (t == QAccessible::Accelerator) {
      const QString caption = Label()->Caption();
      const qsizetype at = caption.indexOf(u'&');
      if (at >= 0 && at + 1 < caption.size())
        return QStringLiteral("Alt+") + caption[at + 1].toUpper();
      return {};
    }
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override
  {
    QAccessible::State s = QAccessibleWidget::state();
    if (NotShown(widget()))
      s.invisible = true;
    return s;
  }

  QStringList actionNames() const override
  {
    if (Label()->GetKind() == PanelLabel::Kind::Button)
      return {pressAction()};
    return {};
  }

  void doAction(const QString& action) override
  {
    if (action == pressAction() && Label()->GetKind() == PanelLabel::Kind::Button)
      Label()->Press();
  }

private:
  static QAccessible::Role RoleOf(PanelLabel::Kind kind)
  {
    switch (kind) {
    case PanelLabel::Kind::Button:
      return QAccessible::Button;
    case PanelLabel::Kind::Handle:
      return QAccessible::Grip;
    case PanelLabel::Kind::Text:
      break;
    }
    return QAccessible::StaticText;
  }
  PanelLabel* Label() const { return static_cast<PanelLabel*>(widget()); }
};

/**
 * One entry of a panel's list, by its row. Its actions: press (what a double-click on it does, the
 * first and so the default one) and focus (selects it, as a single click does).
 */
class PanelListItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  PanelListItemInterface(QListWidget* list, int row) : m_list(list), m_row(row) {}

  bool isValid() const override { return m_list && m_row < m_list->count(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  void setText(QAccessible::Text, const QString&) override {}

  QString text(QAccessible::Text t) const override
  {
    if (t == QAccessible::Name && isValid())
      return m_list->item(m_row)->text();
    return {};
  }

  QRect rect() const override
  {
    if (!isValid())
      return {};
    const QRect inView = m_list->visualItemRect(m_list->item(m_row));
    return QRect(m_list->viewport()->mapToGlobal(inView.topLeft()), inView.size());
  }

  QAccessible::State state() const override
  {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    s.selectable = true;
    s.focusable = true;
    QListWidgetItem* item = m_list->item(m_row);
    s.selected = item->isSelected();
    s.focused = m_list->hasFocus() && m_list->currentRow() == m_row;
    const QRect inView = m_list->visualItemRect(item);
    if (NotShown(m_list) || !m_list->viewport()->rect().intersects(inView)) {
      s.invisible = true;
      s.offscreen = true;
    }
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override
  {
    if (type == QAccessible::ActionInterface)
      return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
  }

  QStringList actionNames() const override { return {pressAction(), setFocusAction()}; }

  void doAction(const QString& action) override
  {
    if (!isValid())
      return;
    QListWidgetItem* item = m_list->item(m_row);
    if (action == setFocusAction() || action == pressAction()) {
      m_list->setCurrentItem(item);
      m_list->scrollToItem(item);
    }
    // The item may be gone once the row is current: the form may list anew.
    if (action == pressAction() && isValid())
      Q_EMIT m_list->itemDoubleClicked(m_list->item(m_row));
  }

  QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
  QPointer<QListWidget> m_list;
  int m_row;
};

/** A panel's list: a named list whose entries are PanelListItemInterface, one for each row. */
class PanelListInterface final : public QAccessibleWidget {
public:
  explicit PanelListInterface(QListWidget* list) : QAccessibleWidget(list, QAccessible::List) {}
  ~PanelListInterface() override
  {
    for (QAccessible::Id id : m_items)
      QAccessible::deleteAccessibleInterface(id);
  }

  QAccessible::State state() const override
  {
    QAccessible::State s = QAccessibleWidget::state();
    if (NotShown(widget()))
      s.invisible = true;
    return s;
  }

  int childCount() const override { return List()->count(); }

  QAccessibleInterface* child(int index) const override
  {
    if (index < 0 || index >= childCount())
      return nullptr;
    while (static_cast<int>(m_items.size()) <= index)
      m_items.push_back(QAccessible::registerAccessibleInterface(
          new PanelListItemInterface(List(), static_cast<int>(m_items.size()))));
    return QAccessible::accessibleInterface(m_items[static_cast<std::size_t>(index)]);
  }

  int indexOfChild(const QAccessibleInterface* child) const override
  {
    for (std::size_t i = 0; i < m_items.size() && static_cast<int>(i) < childCount(); ++i)
      if (QAccessible::accessibleInterface(m_items[i]) == child)
        return static_cast<int>(i);
    return -1;
  }

  QAccessibleInterface* childAt(int x, int y) const override
  {
    const QPoint at = List()->viewport()->mapFromGlobal(QPoint(x, y));
    const QListWidgetItem* item = List()->itemAt(at);
    return item ? child(List()->row(item)) : nullptr;
  }

private:
  QListWidget* List() const { return static_cast<QListWidget*>(widget()); }
  mutable std::vector<QAccessible::Id> m_items;
};

QAccessibleInterface* PanelFactory(const QString&, QObject* object)
{
  if (auto* label = qobject_cast<PanelLabel*>(object))
    return new PanelLabelInterface(label);
  if (auto* panel = qobject_cast<Panel*>(object))
    return new PanelWindowInterface(panel);
  if (auto* list = qobject_cast<QListWidget*>(object); list && qobject_cast<Panel*>(list->parentWidget()))
    return new PanelListInterface(list);
  return nullptr;
}

} // namespace

void InstallPanelAccessibility()
{
  static const bool installed = [] {
    QAccessible::installFactory(&PanelFactory);
    return true;
  }();
  (void)installed;
}
