#pragma once

#include <QString>

class Form1;

namespace commands {

/** ".dir": lists a new MP3 directory and remembers it, when it holds at least one ordinary file. */
void Dir(Form1& form, const QString& argument);
/** ".curdir": posts the remembered directory. */
void Curdir(Form1& form, const QString& argument);
/** ".count": posts how many MP3 files the list holds. */
void Count(Form1& form, const QString& argument);
/** ".refresh": reads the directory again. */
void Refresh(Form1& form, const QString& argument);

} // namespace commands

/** The directory setting's place in the settings store. */
inline const QString kSettingsApp = QStringLiteral("tunzel");
inline const QString kDirectorySection = QStringLiteral("directory");
inline const QString kDirectoryKey = QStringLiteral("current");

/** Whether `directory` holds at least one file that is neither hidden nor a directory. */
bool HoldsOrdinaryFile(const QString& directory);
