#pragma once

class Form1;
class InstanceLock;

/** Connects the handlers of the form's controls: the three chat monitors, the timer, the scroll bar. */
void ConnectHandlers(Form1& form);

/**
 * The window loads: ends at once (false) when another instance runs; otherwise makes the window
 * topmost, posts the load line, fills the command help, starts command mode, lists the remembered
 * MP3 directory and installs the window hook.
 */
bool Form_Load(Form1& form, InstanceLock& instance);

/** The window unloads: posts the unload line, removes the hook, and the program ends. */
void Form_Unload(Form1& form);
