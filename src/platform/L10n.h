#pragma once
// Localised texts by key. The tables are resources/translations/<area>_en.ts
// and <area>_zh_CN.ts, one pair per area of the program (ID-based: the key is
// the message id), compiled into the binary; every table of the running
// language is loaded. A key missing from the running language's table comes back as
// the key itself. Format keys take QString::arg arguments (%1, %2).
#include <QString>

namespace L10n {
// Loads the table of `language` ("en", "zh_CN"; empty: the system's locale),
// and Qt's own table of that language where the system has it.
// Called once at start by the application, and by tests.
void install(const QString &language = {});
QString currentLanguage();
QString text(const char *key);
QString text(const QString &key);
}  // namespace L10n
