#pragma once

#include <QString>

class Form1;

/**
 * Command mode: the ChatMsg handler of Chat1. Tests the line against every row of the command
 * table in order and runs each block whose word matches, when the speaker is the signed-on user.
 */
void Chat1_ChatMsg(Form1& form, const QString& Screen_Name, const QString& What_Said);
