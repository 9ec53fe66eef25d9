/*
 * Turns presses and releases on the window's labels into drags, pressed looks and the closing of
 * the window. The two drag handles share one pair of helpers, and the button labels share
 * MoveLabel, which also announces the change.
 */
#include "form/MouseHandlers.h"

#include "form/ButtonTops.h"
#include "form/Form1.h"
#include "form/Placement.h"

namespace {

void MoveLabel(Form1& form, Label& label, int top)
{
  label.top = top;
  form.Changed();
}

// Does not return until the drag ends, so the matching release is handled while this call is still
// running.
void DragHandleDown(Form1& form, int button, int x, int y)
{
  if (button == kLeftButton)
    DragForm(x, y, form);
}

void DragHandleUp(Form1& form, int button)
{
  if (button != kLeftButton)
    return;
  // The flag is cleared before snapping, and DragForm tests it before moving the form again, so
  // the snapped position stays.
  StopDrag();
  KeepOnScreen(form);
}

} // namespace

void Label5_MouseDown(Form1& form, int button, int x, int y) { DragHandleDown(form, button, x, y); }
void Label5_MouseUp(Form1& form, int button, int, int) { DragHandleUp(form, button); }
void Label1_MouseDown(Form1& form, int button, int x, int y) { DragHandleDown(form, button, x, y); }
void Label1_MouseUp(Form1& form, int button, int, int) { DragHandleUp(form, button); }

void Label2_MouseDown(Form1& form, int, int, int) { MoveLabel(form, form.Label2, kButtonPressedTop); }
void Label2_MouseUp(Form1& form, int, int, int) { MoveLabel(form, form.Label2, kButtonTop); }
void Label3_MouseDown(Form1& form, int, int, int) { MoveLabel(form, form.Label3, kButtonPressedTop); }
void Label3_MouseUp(Form1& form, int, int, int) { MoveLabel(form, form.Label3, kButtonTop); }
void Label4_MouseDown(Form1& form, int, int, int) { MoveLabel(form, form.Label4, kButtonPressedTop); }
void Label4_MouseUp(Form1& form, int, int, int) { MoveLabel(form, form.Label4, kButtonTop); }

void Label7_MouseDown(Form1& form, int, int, int) { MoveLabel(form, form.Label7, kClosePressedTop); }

void Label7_MouseUp(Form1& form, int, int, int)
{
  // The label is put back first; unloading comes last.
  MoveLabel(form, form.Label7, kCloseTop);
  if (form.Unload)
    form.Unload();
}
