#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

/**
 * Writes `content` into the file `name` of `dir`, made anew, and returns its path; the test fails
 * when it cannot be written.
 */
QString WriteTestFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content);
