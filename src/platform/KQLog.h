#pragma once
// The process log: one line per call on stderr, prefixed with the time.
// The fixed texts that callers pass are part of the behaviour; tests capture
// the lines through setCapture().
#include <QString>
#include <QStringList>
#include <functional>

namespace KQLogging {
void write(const QString &line);
// Tests: every line also goes to the sink (from any thread). nullptr removes it.
void setSink(std::function<void(const QString &)> sink);
}  // namespace KQLogging

// printf-less logging: KQLog(u"load %1 failed!"_s.arg(path)) or KQLog(QStringLiteral("text")).
inline void KQLog(const QString &line) { KQLogging::write(line); }
