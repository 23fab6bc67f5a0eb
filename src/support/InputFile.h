// Files a command reads from outside (an article file, a price list, a text to send to the
// register). Each is read whole, sometimes twice, and from any place in it: only a regular file can
// be. A named pipe, a device or a folder is refused with its reason before it is opened, so that
// nothing waits for a writer that never comes or reads a pipe as an empty file.
#pragma once

#include <QFile>
#include <QString>

// Why Path cannot be read as a file ("Файл не найден: …", "Не обычный файл: … (папка)", "Нет
// доступа к файлу: …"), or empty when it can. Looks at the file without opening it.
QString InputFileRefusal(const QString& Path);

// Opens File (its fileName()) for reading when it is a regular file. The open itself never waits:
// what stands under the name is looked at again once it is open, in case the name was given to a
// pipe in between. False with Error, a sentence naming the file, otherwise.
bool OpenInputFile(QFile& File, QString& Error);
