#include "widgets/panel/Panel.h"

#include "commands/songs/SongLookup.h"
#include "commands/window/Views.h"
#include "form/Form1.h"
#include "form/MouseHandlers.h"
#include "form/Placement.h"
#include "form/Titles.h"
#include "system/files/NativeName.h"
#include "system/win32/WindowTree.h"
#include "widgets/panel/FocusRing.h"
#include "widgets/panel/PanelAccessible.h"
#include "widgets/panel/PanelFace.h"
#include "widgets/panel/PanelLabel.h"
#include "widgets/panel/PanelScrollBar.h"
#include "widgets/panel/PanelTaskbar.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMoveEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

constexpr int kListLeft = 120;
constexpr int kListWidth = 2415;
constexpr int kListHeight = 1020;
const QColor kListBackground{192, 192, 192};
// More unconfirmed places than this are not kept: the oldest cannot come back any more.
constexpr std::size_t kMostAsked = 64;
// How far outside a control the focus ring lies.
constexpr int kFocusOutset = 2;

/** Twips to the nearest pixel. */
int Pixels(int twips) { return qRound(twips / static_cast<double>(kTwipsPerPixel)); }

/**
 * A font of 6.75 points at the fixed 96 dots per inch (9 pixels): the first installed of `families`.
 * It is smoothed: the outline fonts at hand lose the dots of their small letters at this size when
 * drawn without smoothing.
 */
QFont SmallFont(const QStringList& families)
{
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(9);
  font.setStyleStrategy(QFont::PreferAntialias);
  font.setHintingPreference(QFont::PreferFullHinting);
  return font;
}

QFont SmallFonts()
{
  return SmallFont({QStringLiteral("Small Fonts"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Nimbus Sans Narrow"),
                    QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
}

QFont Tahoma()
{
  return SmallFont({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"), QStringLiteral("DejaVu Sans"),
                    QStringLiteral("Sans Serif")});
}

QColor ToQColor(const Rgb& rgb) { return QColor(rgb.r, rgb.g, rgb.b); }

// What "e" and "ok" do, for the pointer resting on them.
const QString kCloseTip = QStringLiteral("end tunzel");
const QString kHideTip = QStringLiteral("hide this panel (.files or .coms shows it again)");

} // namespace

Panel::Panel(Form1& form, win32::WindowTree& desktop, QWidget* parent) : Panel(form, desktop, std::nullopt, parent) {}

Panel::Panel(Form1& form, win32::WindowTree& desktop, std::optional<QPoint> place, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      m_form(form), m_desktop(desktop), m_showRequests(form.showRequests), m_face(PanelFace())
{
  InstallPanelAccessibility();
  setObjectName(QStringLiteral("Form1"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // The panel never becomes the active window, and its buttons tell what they do all the same.
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setWindowTitle(kWindowTitle);
  setFixedSize(Pixels(form.width), Pixels(form.height));
  setFont(SmallFonts());
  setCursor(HandCursor());

  // Stacked as on the face: the drag strip lies under the title and the "e".
  m_label5 = AddLabel("Label5", &Label5_MouseDown, &Label5_MouseUp);
  m_label1 = AddLabel("Label1", &Label1_MouseDown, &Label1_MouseUp);
  m_label7 = AddLabel("Label7", &Label7_MouseDown, &Label7_MouseUp);
  m_label2 = AddLabel("Label2", &Label2_MouseDown, &Label2_MouseUp);
  m_label3 = AddLabel("Label3", &Label3_MouseDown, &Label3_MouseUp);
  m_label4 = AddLabel("Label4", &Label4_MouseDown, &Label4_MouseUp);
  m_label6 = AddLabel("Label6", nullptr, nullptr);
  m_label1->setFont(Tahoma());
  // The face stays as it is; a high-contrast theme gives every caption a ground of its own.
  if (HighContrastTheme())
    for (PanelLabel* label : {m_label1, m_label2, m_label3, m_label4, m_label5, m_label6, m_label7})
      label->SetHighContrast(true);
  // What assistive technologies read: the buttons by what they do, the strip and the title as handles.
  for (auto [label, name] : {std::pair{m_label2, "files"}, std::pair{m_label3, "coms"}, std::pair{m_label4, "ok"},
                             std::pair{m_label7, "exit"}}) {
    label->SetKind(PanelLabel::Kind::Button);
    label->setAccessibleName(QString::fromLatin1(name));
  }
  m_label5->SetKind(PanelLabel::Kind::Handle);
  m_label5->setAccessibleName(QStringLiteral("move"));
  m_label7->SetCentred(true);
  m_label7->setToolTip(kCloseTip);
  m_label4->setToolTip(kHideTip);
  m_label5->setCursor(HandCursor());
  m_label1->setCursor(HandCursor());
  connect(m_label2, &PanelLabel::clicked, this, [this] { Label2_Click(m_form); });
  connect(m_label3, &PanelLabel::clicked, this, [this] { Label3_Click(m_form); });
  connect(m_label4, &PanelLabel::clicked, this, [this] { Label4_Click(m_form); });

  m_file1 = AddList("File1");
  m_file1->setAccessibleName(QStringLiteral("mp3 files"));
  m_file1->setCursor(HandCursor());
  m_file1->viewport()->setCursor(HandCursor());
  connect(m_file1, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_refreshing)
      m_form.File1.SetListIndex(row);
  });
  connect(m_file1, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    m_form.File1.SetListIndex(m_file1->row(item));
    File1_DblClick(m_form);
  });
  m_lstcoms = AddList("lstcoms");
  m_lstcoms->setAccessibleName(QStringLiteral("commands"));
  m_lstcoms->setCursor(Qt::ArrowCursor);
  m_lstcoms->viewport()->setCursor(Qt::ArrowCursor);
  connect(m_lstcoms, &QListWidget::currentRowChanged, this, [this](int row) {
    if (!m_refreshing)
      m_form.lstcoms.SetListIndex(row);
  });

  // Tab walks the buttons from "files" on, then the list shown.
  setTabOrder(m_label2, m_label3);
  setTabOrder(m_label3, m_label4);
  setTabOrder(m_label4, m_label7);
  setTabOrder(m_label7, m_file1);
  setTabOrder(m_file1, m_lstcoms);

  // While the panel holds the keyboard, the control in focus is ringed just outside its edge, on
  // the face, clear of the small captions.
  auto* ring = new FocusRing(this);
  for (QWidget* control : std::initializer_list<QWidget*>{m_label2, m_label3, m_label4, m_label7, m_file1, m_lstcoms})
    ring->Watch(control, nullptr, kFocusOutset);

  TakeScreenSize();
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    connect(screen, &QScreen::geometryChanged, this, [this] { TakeScreenSize(); });
    const QRect area = screen->geometry();
    const QPoint at =
        place.value_or(QPoint(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2));
    m_form.left = at.x() * kTwipsPerPixel;
    m_form.top = at.y() * kTwipsPerPixel;
  }
  // The program is active while any of its windows is: the panel itself is never activated.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
          [this](Qt::ApplicationState state) { DeliverActivation(m_form.hWnd, state == Qt::ApplicationActive); });

  m_formChanges = m_form.SubscribeChanges([this] { Refresh(); });
  Refresh();
}

void Panel::showEvent(QShowEvent* event)
{
  // The chat window stands for the program in the taskbar; the panel is no second entry there.
  KeepOutOfTaskbar(*this);
  QWidget::showEvent(event);
}

Panel::~Panel()
{
  if (m_hooked != 0)
    m_desktop.SetPositionHook(m_hooked, nullptr);
}

PanelLabel* Panel::AddLabel(const char* name, Handler down, Handler up)
{
  auto* label = new PanelLabel(this);
  label->setObjectName(QString::fromLatin1(name));
  if (down)
    connect(label, &PanelLabel::pressed, this, [this, down](int button, int x, int y) { down(m_form, button, x, y); });
  if (up)
    connect(label, &PanelLabel::released, this, [this, up](int button, int x, int y) { up(m_form, button, x, y); });
  return label;
}

QListWidget* Panel::AddList(const char* name)
{
  auto* list = new QListWidget(this);
  list->setObjectName(QString::fromLatin1(name));
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setUniformItemSizes(true);
  list->setTextElideMode(Qt::ElideNone);
  // Only Tab gives a list the focus (while the panel holds the keyboard): a click on an entry
  // leaves the focus where it was, and focus arriving with the window selects nothing.
  list->setFocusPolicy(Qt::TabFocus);
  list->installEventFilter(this);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Base, kListBackground);
  palette.setColor(QPalette::Window, kListBackground);
  palette.setColor(QPalette::Text, Qt::black);
  list->setPalette(palette);
  DrawClassicScrollBar(list->verticalScrollBar());
  return list;
}

void Panel::Refresh()
{
  if (m_refreshing)
    return;
  m_refreshing = true;
  HookPosition();
  ShowLabel(m_label1, m_form.Label1);
  ShowLabel(m_label2, m_form.Label2);
  ShowLabel(m_label3, m_form.Label3);
  ShowLabel(m_label4, m_form.Label4);
  ShowLabel(m_label5, m_form.Label5);
  ShowLabel(m_label6, m_form.Label6);
  ShowLabel(m_label7, m_form.Label7);
  if (m_form.File1.EntriesInPlace() != m_file1Entries) {
    // The names as they are shown; the entries keep their bytes on disk for opening.
    m_file1Entries = m_form.File1.EntriesInPlace();
    m_file1Names.clear();
    m_file1Names.reserve(m_file1Entries.size());
    for (const QString& entry : m_file1Entries)
      m_file1Names.append(platform::ShownFileName(entry));
  }
  ShowList(m_file1, m_form.File1Top, m_file1Names, m_form.File1.ListIndex(), m_file1Shown);
  ShowList(m_lstcoms, m_form.lstcomsTop, m_form.lstcoms.Items(), m_form.lstcoms.ListIndex(), m_lstcomsShown);
  const QPoint place(Pixels(m_form.left), Pixels(m_form.top));
  if (pos() != place) {
    if (m_asked.size() >= kMostAsked)
      m_asked.erase(m_asked.begin());
    m_asked.push_back(place);
    move(place);
  }
  // A window unloads for good; only the form's own visibility shows or hides it before that.
  const bool shown = m_form.visible && !m_form.unloaded;
  if (isHidden() == shown)
    setVisible(shown);
  // A panel that goes away with the keyboard in it ("ok") gives the keyboard back.
  if (!shown && m_keyboard)
    GiveBackKeyboard(true);
  if (m_showRequests != m_form.showRequests) {
    m_showRequests = m_form.showRequests;
    if (shown)
      ShowAgain();
  }
  m_refreshing = false;
}

void Panel::ShowLabel(PanelLabel* widget, const Label& label)
{
  widget->setGeometry(Pixels(label.left), Pixels(label.top), Pixels(label.width), Pixels(label.height));
  widget->SetCaption(label.caption);
  widget->SetColour(ToQColor(label.foreColor));
  widget->setVisible(label.visible);
}

void Panel::ShowList(QListWidget* list, int top, const QStringList& items, int selected, QStringList& shown)
{
  list->setGeometry(Pixels(kListLeft), Pixels(top), Pixels(kListWidth), Pixels(kListHeight));
  // The list placed below the panel's edge is not shown, and Tab passes it by.
  const bool onPanel = list->parentWidget() == nullptr || list->parentWidget()->rect().intersects(list->geometry());
  list->setFocusPolicy(onPanel ? Qt::TabFocus : Qt::NoFocus);
  if (items != shown) {
    list->clear();
    list->addItems(items);
    shown = items;
  }
  if (list->currentRow() != selected)
    list->setCurrentRow(selected);
}

void Panel::HookPosition()
{
  if (m_hooked == m_form.hWnd)
    return;
  if (m_hooked != 0)
    m_desktop.SetPositionHook(m_hooked, nullptr);
  m_hooked = m_form.hWnd;
  if (m_hooked != 0)
    m_desktop.SetPositionHook(m_hooked, [this](win32::HWND insertAfter, int, int, int, int, win32::UINT) {
      if (insertAfter == win32::HWND_TOPMOST)
        OnTopRequested();
    });
}

void Panel::OnTopRequested()
{
  if (!windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
    const bool shown = !isHidden();
    setWindowFlag(Qt::WindowStaysOnTopHint, true); // hides a shown window
    if (shown)
      show();
  }
  raise();
}

void Panel::TakeScreenSize()
{
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    m_form.screenWidth = screen->geometry().width() * kTwipsPerPixel;
    m_form.screenHeight = screen->geometry().height() * kTwipsPerPixel;
  }
}

void Panel::ShowAgain()
{
  // Also out of the icon the window manager may have made of it.
  if (isMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  show();
  raise();
}

void Panel::SetKeyboardExit(std::function<void()> exit) { m_keyboardExit = std::move(exit); }

void Panel::TakeKeyboard()
{
  if (!isVisible())
    return;
  m_keyboard = true;
  if (QWindow* window = windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, false);
  raise();
  activateWindow();
  for (PanelLabel* button : {m_label2, m_label3, m_label4, m_label7})
    if (button->isVisible()) {
      button->setFocus(Qt::TabFocusReason);
      break;
    }
}

void Panel::GiveBackKeyboard(bool activateOther)
{
  if (!m_keyboard)
    return;
  m_keyboard = false;
  if (QWidget* focused = focusWidget())
    focused->clearFocus();
  if (QWindow* window = windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
  if (activateOther && m_keyboardExit)
    m_keyboardExit();
}

bool Panel::PressUnderlined(const QKeyEvent& key)
{
  if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::AltModifier || key.key() < Qt::Key_A || key.key() > Qt::Key_Z)
    return false;
  const QChar letter = QChar(u'a' + (key.key() - Qt::Key_A));
  for (PanelLabel* button : {m_label2, m_label3, m_label4, m_label7}) {
    const QString caption = button->Caption();
    const qsizetype at = caption.indexOf(u'&');
    if (button->isVisible() && at >= 0 && at + 1 < caption.size() && caption[at + 1].toLower() == letter) {
      button->Press();
      return true;
    }
  }
  // Alt with a letter of no button does nothing here either.
  return true;
}

void Panel::MoveBy(int dx, int dy)
{
  QRect area(QPoint(0, 0), QSize(m_form.screenWidth, m_form.screenHeight) / kTwipsPerPixel);
  if (QScreen* shownOn = screen())
    area = shownOn->geometry();
  const QPoint from(Pixels(m_form.left), Pixels(m_form.top));
  const QPoint to(std::clamp(from.x() + dx, area.left(), std::max(area.left(), area.right() + 1 - width())),
                  std::clamp(from.y() + dy, area.top(), std::max(area.top(), area.bottom() + 1 - height())));
  if (to == from)
    return;
  m_form.left = to.x() * kTwipsPerPixel;
  m_form.top = to.y() * kTwipsPerPixel;
  m_form.Changed();
}

void Panel::keyPressEvent(QKeyEvent* event)
{
  if (!m_keyboard) {
    QWidget::keyPressEvent(event);
    return;
  }
  if (PressUnderlined(*event))
    return;
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_F6) && modifiers == Qt::NoModifier) {
    GiveBackKeyboard(true);
    return;
  }
  if (modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier) {
    const int step = modifiers == Qt::ShiftModifier ? 1 : 8;
    switch (event->key()) {
    case Qt::Key_Left:
      MoveBy(-step, 0);
      return;
    case Qt::Key_Right:
      MoveBy(step, 0);
      return;
    case Qt::Key_Up:
      MoveBy(0, -step);
      return;
    case Qt::Key_Down:
      MoveBy(0, step);
      return;
    default:
      break;
    }
  }
  QWidget::keyPressEvent(event);
}

bool Panel::eventFilter(QObject* watched, QEvent* event)
{
  auto* list = qobject_cast<QListWidget*>(watched);
  if (list == nullptr || event->type() != QEvent::KeyPress || !m_keyboard)
    return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (PressUnderlined(*key))
    return true;
  if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && list->currentItem() != nullptr) {
    Q_EMIT list->itemDoubleClicked(list->currentItem());
    return true;
  }
  if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_F6) {
    GiveBackKeyboard(true);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void Panel::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  // Another window taken by the mouse ends the keyboard's visit: the panel takes no focus again.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow() && m_keyboard)
    GiveBackKeyboard(false);
}

void Panel::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  painter.drawPixmap(0, 0, m_face);
}

void Panel::moveEvent(QMoveEvent* event)
{
  QWidget::moveEvent(event);
  const QPoint at = pos();
  const auto asked = std::find(m_asked.begin(), m_asked.end(), at);
  if (asked != m_asked.end()) {
    // A place this view asked for; the ones asked before it will not come any more.
    m_asked.erase(m_asked.begin(), asked + 1);
    return;
  }
  if (m_refreshing || !isVisible() || at == QPoint(Pixels(m_form.left), Pixels(m_form.top)))
    return;
  // Moved by the window manager: the form takes the place, so that nothing moves it back.
  m_asked.clear();
  m_form.left = at.x() * kTwipsPerPixel;
  m_form.top = at.y() * kTwipsPerPixel;
  m_form.Changed();
}

void Panel::closeEvent(QCloseEvent* event)
{
  // Closed from outside (the desktop's close command): the window unloads as through its "e".
  event->ignore();
  if (m_form.Unload)
    m_form.Unload();
}
