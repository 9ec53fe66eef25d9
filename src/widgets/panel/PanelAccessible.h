#pragma once

/**
 * What the panel tells assistive technologies: its window a panel named as the program, its text
 * buttons push buttons with their names and a press action that does what a click does, its title
 * text, its drag strip a grip, and its two lists named lists whose entries can be read, selected and
 * pressed (a press does what a double-click does). A list or label the panel does not show (hidden,
 * or placed outside the panel) reports itself invisible.
 *
 * Installs the factory that gives the panel's widgets these interfaces; called before the first
 * panel's widgets exist, more calls do nothing.
 */
void InstallPanelAccessibility();
